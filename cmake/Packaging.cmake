# What an installation holds beyond the programs and their data files
# (src/CMakeLists.txt), and the Debian package made of it.
#
#   cmake --install build/default --prefix /usr/local
#   scripts/package                      # -> build/package/veridan-remoter_<version>_<arch>.deb
include(GNUInstallDirs)

# The simulator, so that an installed tool can be tried without a module.
install(TARGETS veridan-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/sim/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veridan-remoter/sim FILES_MATCHING PATTERN "*.json")

if(VERIDAN_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/veridan-remoter.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/veridan-remoter.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veridan-remoter)
set(CPACK_PACKAGE_VENDOR MARVIK)
set(CPACK_PACKAGE_CONTACT "Veridan Remoter maintainers <veridan-remoter@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programming tool of the Veridan communicator")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads, edits and writes the configuration of a Veridan communicator over USB HID, direct IP or one of three servers; shows its status, event traffic and debug log. With the command-line front end veridan-cli and the module simulator veridan-sim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.invalid/veridan-remoter")
# The libraries the programs link decide the dependencies (dpkg-shlibdeps), so
# a library added to a program needs no change here. Qt loads its platform
# plugins at run time, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VERIDAN_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
# The udev rule takes effect for a module plugged in after the installation.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
