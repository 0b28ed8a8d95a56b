# The Debian package: CPack's DEB generator over the project's own install rules, with the
# prefix /usr. `make package` (or `cmake --build build --target package`) leaves
# omrivi_<version>_<arch>.deb in the build folder.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME omrivi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OMRIVI_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quota monitor for the Claude, Codex and Gemini coding assistants")
set(CPACK_PACKAGE_DESCRIPTION "\
Omrivi shows in the tray how much of each usage window (five-hour, weekly) of
Claude, Codex and Gemini is used and when it resets, without opening the
assistants. It reads each source through the assistant's own tools, refreshes
on timers, announces a window running low, keeps a usage history, and prints a
one-line status for waybar, i3blocks and tmux. A headless monitor runs as a
systemd user service where there is no tray.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see /usr as their prefix (the systemd unit names /usr/bin/omrivi) and
# write below a staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# The install rules' default component, by name: its manifest is install_manifest_Unspecified.txt,
# so the install_manifest.txt of the last `make install`, which `make uninstall` reads, stays.
# The package alone also gets the component package_only: lintian's overrides, which
# `cmake --install` leaves out.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};omrivi;Unspecified;/;${PROJECT_BINARY_DIR};omrivi;package_only;/")
install(FILES ${PROJECT_SOURCE_DIR}/resources/lintian-overrides
    DESTINATION share/lintian/overrides RENAME omrivi COMPONENT package_only EXCLUDE_FROM_ALL)
# Stripped as Debian ships programs; the build folder keeps the debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OMRIVI_HOMEPAGE})
# The dependencies are the libraries that dpkg-shlibdeps finds the program and its two mode
# libraries linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
