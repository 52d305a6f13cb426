# README.md as a Windows text file: plain text made by pandoc when PANDOC names
# it (tables as grid tables wrapped to 78 columns, so that Notepad shows them
# without side scrolling), else the Markdown as it is; CR LF line ends either way.
#   cmake -DPANDOC=... -DIN=README.md -DOUT=README.txt -P cmake/readme_text.cmake
if(PANDOC)
  execute_process(COMMAND ${PANDOC} -f gfm -t plain-simple_tables-multiline_tables-pipe_tables --columns=78 ${IN}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pandoc could not convert ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
