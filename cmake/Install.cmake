# Installation layout and the Debian package.
#
#   cmake --install build --prefix /usr/local      bin/ marrow, the content tools and the
#                                                  NAT punch-through facilitator,
#                                                  share/marrow/ the demo, the examples and
#                                                  content/ (guiskin.spr, the default GUI skin;
#                                                  starter/, the game of marrow --new;
#                                                  definitions/marrow.lua for editors),
#                                                  share/doc/marrow/ the guide and reference
#   cd build && cpack -G DEB                       marrow_<version>_amd64.deb
#
# The games are installed from the folders the build assembles for them (build/games/: scripts,
# settings and the content the build makes), so build before installing.
include(GNUInstallDirs)

install(TARGETS marrow marrow-spritepack marrow-particlepack marrow-fontpack marrow-tone marrow-luadefs marrow-natserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/content/guiskin.spr DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/content)
install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/marrow-bundle DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/content/bundle DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/content)
# The editor definitions of the script API and the starter game of `marrow --new`.
install(FILES ${PROJECT_BINARY_DIR}/content/definitions/marrow.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/content/definitions)
install(DIRECTORY ${PROJECT_BINARY_DIR}/content/starter DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/content)
# What a run of the demo writes into its folder (its settings, the recorded pickup sound) is
# not part of the game.
install(DIRECTORY ${MARROW_GAMES_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/demo
        REGEX "/games/demo/demo(/|$)" EXCLUDE PATTERN pickup.wav EXCLUDE)
install(DIRECTORY ${MARROW_GAMES_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marrow/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/marrow)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/marrow)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marrow")
set(CPACK_PACKAGE_CONTACT "Marrow developers <marrow@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game runtime for games written in Lua")
set(CPACK_PACKAGE_DESCRIPTION
    "Marrow runs a game written in Lua (LuaJIT) from a folder: 2D and simple 3D drawing, sound and music, input, 2D physics and networking. Includes the sprite-package and font tools, a demo game, example games and the script reference.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # marrow_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries the programs link decide the dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OpenGL is loaded at run time (libepoxy), so the linker cannot name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
# Mesa's drivers for the GL context; the fonts the guide's font-tool commands name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
