# The Debian package of the launcher, made by CPack's DEB generator from what `cmake --install`
# installs: cpack -G DEB in the build folder, or scripts/package.sh from a fresh clone.
# Its dependencies come from the shared libraries that the program really uses (dpkg-shlibdeps).

# Who answers for the package: the project's maintainers.
set(TULMAR_DEB_MAINTAINER
    "Seed e98e097d maintainers <maintainers@users.noreply.c-seed-e98e097d.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tulmarflashplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tulmar)
set(CPACK_PACKAGE_CONTACT "${TULMAR_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher for SWF files on Tulmar Linux SE")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tulmar RirovAzizar opens a small window with one button. The button opens\n"
    "a file chooser for SWF (Flash) files; the chosen file is handed to the\n"
    "external player /usr/bin/rirovazizar, started in the background, and the\n"
    "launcher closes.\n"
    "\n"
    "The launcher runs only on the Tulmar Linux SE operating system, which it\n"
    "recognises by the file /etc/tulmar_version; elsewhere it says so and ends.")
# Installed under /usr, the way a Debian package lays out its files.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian keeps no symbol tables in its programs (debugging data goes into separate packages).
set(CPACK_STRIP_FILES ON)
# Folders in the package are rwxr-xr-x whatever the umask of the one who builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TULMAR_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
