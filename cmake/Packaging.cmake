# Installation and packages.
#
# POSIX:   cmake --install build --prefix /usr/local   (norvel, its man pages, the examples)
#          (cd build && cpack -G DEB)                   (norvel_<version>_<arch>.deb)
# Windows: (cd build-win32 && cpack -G ZIP)             (stripped norvel-w32.exe, a sample
#                                                        configuration, README.txt)
include(GNUInstallDirs)

set(NORVEL_MAINTAINER "The Norvel developers <norvel@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

if(WIN32)
  # The Windows zip: everything at its top level.
  install(TARGETS norvel-w32 RUNTIME DESTINATION .)
  install(FILES examples/install/Norvel.Cfg.windows DESTINATION . RENAME Norvel.Cfg)
  # README.md as plain text with CR LF line ends (pandoc when there is one).
  find_program(NORVEL_PANDOC pandoc)
  set(readme_txt ${CMAKE_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${readme_txt}
    COMMAND ${CMAKE_COMMAND} -DPANDOC=${NORVEL_PANDOC} -DIN=${CMAKE_SOURCE_DIR}/README.md
            -DOUT=${readme_txt} -P ${CMAKE_SOURCE_DIR}/cmake/readme_text.cmake
    DEPENDS README.md cmake/readme_text.cmake VERBATIM)
  add_custom_target(norvel_readme_txt ALL DEPENDS ${readme_txt})
  install(FILES ${readme_txt} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "norvel-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS norvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/norvel)
  install(FILES
      examples/install/Norvel.Cfg.hpt
      examples/install/Norvel.Cfg.crashmail
      examples/install/norvel.cron
      examples/install/norvel-monthly.service
      examples/install/norvel-monthly.timer
    DESTINATION ${docdir}/examples)
  install(FILES README.md DESTINATION ${docdir})
  install(FILES packaging/debian/copyright DESTINATION ${docdir})
  # Debian's changelog of a native package, compressed as Debian wants it.
  configure_file(packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  find_program(NORVEL_GZIP gzip)
  if(NORVEL_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
      COMMAND ${NORVEL_GZIP} -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
      DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
    add_custom_target(norvel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${docdir})
  endif()

  # The man pages: man/*.md turned into roff with pandoc (man/build-page), gzipped.
  find_program(NORVEL_PANDOC pandoc)
  if(NORVEL_PANDOC AND NORVEL_GZIP)
    set(pages)
    foreach(page norvel.1 Norvel.Cfg.5)
      string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
      set(roff ${CMAKE_BINARY_DIR}/man/${page})
      add_custom_command(OUTPUT ${roff} ${roff}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_SOURCE_DIR}/man/build-page ${CMAKE_SOURCE_DIR}/man/${page}.md
                ${CMAKE_SOURCE_DIR}/README.md ${PROJECT_VERSION} ${roff}
        COMMAND ${NORVEL_GZIP} -9nkf ${roff}
        DEPENDS man/${page}.md man/build-page README.md VERBATIM)
      list(APPEND pages ${roff})
      install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()
    add_custom_target(norvel_man ALL DEPENDS ${pages})
    set(NORVEL_MAN_PAGES ${pages})  # checked by tests/CMakeLists.txt
  else()
    message(STATUS "pandoc or gzip not found: the man pages are not built")
    set(NORVEL_MAN_PAGES)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # norvel_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_NAME norvel)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVEL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail")
  # The binary is stripped into the package (its debug information stays in build/).
  set(CPACK_STRIP_FILES ON)
  # The package's synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY, its long
  # description CPACK_PACKAGE_DESCRIPTION.
  set(CPACK_PACKAGE_DESCRIPTION
"Norvel reads the Squish, JAM and *.MSG message bases of a FidoNet system,
directly or through the area list of its tosser (hpt, CrashMail II, Squish,
ParToss, FastEcho, JT), and writes one plain-text report per echo area: who
wrote the most, to whom, the biggest messages, the busiest subjects, and
charts of traffic by day and by hour. It never changes a message base and
can post its reports as a packet for the tosser. Run it from cron or a
systemd timer; samples are in /usr/share/doc/norvel/examples.")
endif()

set(CPACK_PACKAGE_NAME norvel)
set(CPACK_PACKAGE_VENDOR "The Norvel developers")
set(CPACK_PACKAGE_CONTACT "${NORVEL_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "statistics of FidoNet echomail areas")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
