# `cmake --install` of the build tree into a fresh prefix puts the program, the
# man pages (when they were built) and the examples where a sysop looks for them.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -DMAN=ON|OFF -P tests/install_layout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
set(expected
  bin/norvel
  share/doc/norvel/README.md
  share/doc/norvel/copyright
  share/doc/norvel/examples/Norvel.Cfg.hpt
  share/doc/norvel/examples/Norvel.Cfg.crashmail
  share/doc/norvel/examples/norvel.cron
  share/doc/norvel/examples/norvel-monthly.service
  share/doc/norvel/examples/norvel-monthly.timer)
if(MAN)
  list(APPEND expected share/man/man1/norvel.1.gz share/man/man5/Norvel.Cfg.5.gz)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
foreach(f ${installed})
  if(f MATCHES "norvel-w32|norvel-os2|norvel_tests|makebases")
    message(FATAL_ERROR "installed, but not for a sysop: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
