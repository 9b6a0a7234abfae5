# The Debian package: cpack -G DEB in a build (scripts/package-deb.sh makes
# one and the package). The programs, their man pages, the docs, the
# standalone wall's units and an example board; postinst makes the wall's
# user and directory. Installs compress the man pages and the changelog,
# as Debian has them (man reads them either way).
set(deb_dir ${PROJECT_SOURCE_DIR}/packaging/deb)

install(FILES ${deb_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(CODE "
  foreach(page korvali korvali-drop korvali-wall korvali-console)
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/\${page}.1\")
    if(EXISTS \"\${installed}\")
      execute_process(COMMAND gzip -9nf \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  set(changelog \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/changelog\")
  file(COPY_FILE \"${deb_dir}/changelog\" \"\${changelog}\")
  execute_process(COMMAND gzip -9nf \"\${changelog}\" COMMAND_ERROR_IS_FATAL ANY)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvali)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "korvali maintainers <korvali@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-liner wall door for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION "A BBS door in which callers read the latest one-liners and add
their own, with its sysop tools: korvali-drop writes drop files,
korvali-wall lists, edits and exports the wall and writes its web page,
korvali-console attaches to a running door. It includes a standalone
telnet wall for systemd socket activation, xinetd and inetd, which has no
login and is not enabled when the package is installed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xinetd | openbsd-inetd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_dir}/postinst ${deb_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
