# What `cmake --install` puts in place beside the programs (their own folders install those), and the
# Debian package that CPack makes of it (make package). Linux only: the Windows programs ship in a zip
# (scripts/package.sh).
include(GNUInstallDirs)

# The manual pages, compressed as Debian keeps them: every man/*.1.
find_program(TARNVEL_GZIP gzip REQUIRED)
file(GLOB TARNVEL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(compressed "")
foreach(page IN LISTS TARNVEL_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TARNVEL_GZIP} ${page} ${out}
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed ${out})
endforeach()
# The Debian changelog, compressed as well.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TARNVEL_GZIP} ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(tarnvel_install_files ALL DEPENDS ${compressed} ${changelog})

install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnvel)

# The Debian package: both programs, their pages, the menu entry and icons, the copyright and the
# changelog; its dependencies (Qt 6 above all) come from the binaries through dpkg-shlibdeps, and the
# font of the window's marks is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VENDOR "the Tarnvel authors")
set(CPACK_PACKAGE_CONTACT "Tarnvel authors <tarnvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repairs DNS files in place")
set(CPACK_PACKAGE_DESCRIPTION "Tarnvel checks every record line of a DNS file (an initial number, an IP
number and a DNS name or '*') and rewrites the file in place: good lines are
kept, bad lines removed, and a line whose only fault is its DNS name is kept
with the name replaced by '*'. The package holds the desktop window (tarnvel),
on which files are dropped, and the command line (tarnvel-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what the binaries link: the font of the window's CR and LF marks.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-symbola")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
