# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it all) makes
# tennis_<version>_<arch>.deb from what `cmake --install` puts in place, plus what a Linux
# desktop wants beside the game: icons in every hicolor size and the AppStream metadata that
# software centres list it from.

set(TENNIS_APPSTREAM_ID io.github.tennisgame.Tennis)
set(TENNIS_METAINFO ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${TENNIS_APPSTREAM_ID}.metainfo.xml)

# Software centres show the newest <release> as the version: it must be this one.
file(READ ${TENNIS_METAINFO} _tennis_metainfo)
if(NOT _tennis_metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "${TENNIS_METAINFO}: no <release version=...>")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${TENNIS_METAINFO}: the newest release is ${CMAKE_MATCH_1} but the project is "
    "${PROJECT_VERSION}; add a <release> for ${PROJECT_VERSION} at the top of <releases>")
endif()
unset(_tennis_metainfo)

# PNG icons rendered from packaging/tennis.svg by packaging/make_icons (the SVG itself is
# installed with the desktop entry).
install(DIRECTORY packaging/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${TENNIS_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual page is generated into the build folder from the command line's option table by
# a later build step; until that step has run there is none, and nothing is installed (not even
# an empty man6/, which install(FILES ... OPTIONAL) would leave in the package).
install(CODE "
  if(EXISTS \"${CMAKE_BINARY_DIR}/tennis.6.gz\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man6\" TYPE FILE
      FILES \"${CMAKE_BINARY_DIR}/tennis.6.gz\")
  endif()")

set(TENNIS_PACKAGE_MAINTAINER "The Tennis developers <tennis@example.org>"
  CACHE STRING "Maintainer field of the Debian package: name <email>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tennis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tennis developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual 3D tennis game")
# Lines as dpkg shows them: under 80 columns, each indented by CPack.
set(CPACK_PACKAGE_DESCRIPTION "A casual tennis match in 3D, played with one finger, the mouse, a keyboard
or a game pad: swipe to serve and return, move sideways to aim. Win matches
to climb through tournaments, earn diamonds for new characters in the shop
and play the bonus level after each cup.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tennisgame/tennis")
set(CPACK_PACKAGE_CONTACT "${TENNIS_PACKAGE_MAINTAINER}")
# The package installs to /usr. The binary finds its data at bin/../share/tennis wherever it
# lands, and falls back to the prefix it was configured with (scripts/package builds for /usr).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(STATUS "Packaging: the .deb installs to /usr, the binary is configured for ${CMAKE_INSTALL_PREFIX} "
    "(scripts/package configures with -DCMAKE_INSTALL_PREFIX=/usr)")
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TENNIS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links come from dpkg-shlibdeps. Two things it loads at run
# time that no library names: libGL.so.1, which SDL opens to make the window's GL context (the
# binary itself links only libOpenGL), and the labels' default font, found through fontconfig.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
