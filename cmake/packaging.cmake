# What `cmake --install` puts in place beside the programs (their own folders install those), and the
# two Debian packages that one CPack run makes of it (make package). Linux only: the Windows programs
# ship in a zip (scripts/package.sh).
#   tarnvel-cli  component cli: the command line, its page, the copyright and changelog; it needs only
#                the C and C++ runtime, so a server takes it alone
#   tarnvel      component window: the window, its page, the menu entry and icons, the copyright and
#                changelog; it depends on tarnvel-cli of the same version
include(GNUInstallDirs)

# The manual pages, compressed as Debian keeps them: every man/*.1, each in the package of its program.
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
  if(name STREQUAL "tarnvel-cli.1")
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  else()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
  endif()
endforeach()
# The Debian changelog, compressed as well.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TARNVEL_GZIP} ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(tarnvel_install_files ALL DEPENDS ${compressed} ${changelog})

# Every Debian package has its own copyright and changelog, in the folder of its name.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnvel-cli
        COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnvel
        COMPONENT window)

# The Debian packages, one per component. Their dependencies on libraries come from the binaries
# through dpkg-shlibdeps; the window's package adds the command line of its own version, the font of
# its CR and LF marks, and recommends the Wayland platform of Qt (without it the window runs through
# XWayland).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VENDOR "the Tarnvel authors")
set(CPACK_PACKAGE_CONTACT "Tarnvel authors <tarnvel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE tarnvel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Each package's description: its first line is its own summary. The shared summary is set to CPack's
# own default, the one value for which CPack puts no line of its own before those descriptions.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(TARNVEL_DEB_ABOUT "Tarnvel checks every record line of a DNS file (an initial number, an IP
number and a DNS name or '*') and rewrites the file in place: good lines are
kept, bad lines removed, and a line whose only fault is its DNS name is kept
with the name replaced by '*'.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tarnvel-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "repairs DNS files in place, from the command line
${TARNVEL_DEB_ABOUT}
This package holds the command line, tarnvel-cli, which needs no display:
the one to install on a server.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tarnvel)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "tarnvel-cli (= ${PROJECT_VERSION}), fonts-symbola")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "repairs DNS files in place, in a window to drop them on
${TARNVEL_DEB_ABOUT}
This package holds the desktop window, tarnvel, on which files are dropped,
with its menu entry; it installs the command line as well.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
