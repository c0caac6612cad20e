# cmake --install to any prefix, and the Debian package CPack makes of it. The program finds its
# resources from its own place (../share/undead-days); it writes only under XDG_DATA_HOME and
# XDG_STATE_HOME, so everything installed here stays read-only.
include(GNUInstallDirs)
set(UD_APP_ID com.undeaddays.game)
set(UD_HOMEPAGE "https://undeaddays.com/" CACHE STRING "The game's home page, for the AppStream metadata")
set(UD_SCREENSHOT_BASE "https://undeaddays.com/screenshots" CACHE STRING
    "Where the AppStream screenshots (packaging/screenshots/) are published")
# The release's date: the day of the configure (CMake takes SOURCE_DATE_EPOCH when it is set).
string(TIMESTAMP UD_RELEASE_DATE "%Y-%m-%d" UTC)

set(UD_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(UD_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
configure_file(${UD_PACKAGING}/${UD_APP_ID}.metainfo.xml.in ${UD_PACKAGING_OUT}/${UD_APP_ID}.metainfo.xml @ONLY)
configure_file(${UD_PACKAGING}/undead-days.6.in ${UD_PACKAGING_OUT}/undead-days.6 @ONLY)

install(TARGETS undead-days RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/undead-days
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${UD_PACKAGING}/${UD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${UD_PACKAGING_OUT}/${UD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 64 128 256 512)
  set(icon ${UD_PACKAGING}/icons/${size}.png)
  if(EXISTS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${UD_APP_ID}.png)
  endif()
endforeach()

# Debian wants man pages and its changelog compressed, without a time stamp inside (gzip -n).
find_program(UD_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${UD_PACKAGING_OUT}/undead-days.6.gz
                   COMMAND ${UD_GZIP} -9nc ${UD_PACKAGING_OUT}/undead-days.6 > ${UD_PACKAGING_OUT}/undead-days.6.gz
                   DEPENDS ${UD_PACKAGING_OUT}/undead-days.6 VERBATIM)
configure_file(${UD_PACKAGING}/changelog.in ${UD_PACKAGING_OUT}/changelog @ONLY)
add_custom_command(OUTPUT ${UD_PACKAGING_OUT}/changelog.gz
                   COMMAND ${UD_GZIP} -9nc ${UD_PACKAGING_OUT}/changelog > ${UD_PACKAGING_OUT}/changelog.gz
                   DEPENDS ${UD_PACKAGING_OUT}/changelog VERBATIM)
add_custom_target(packaging_files ALL DEPENDS ${UD_PACKAGING_OUT}/undead-days.6.gz ${UD_PACKAGING_OUT}/changelog.gz)
install(FILES ${UD_PACKAGING_OUT}/undead-days.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${UD_PACKAGING_OUT}/changelog.gz ${UD_PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/undead-days)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME undead-days)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Undead Days developers <games@undeaddays.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first-person zombie shooter for touch screens")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Hold a street at dusk against the zombies, one day at a time: drag to aim,\n and the gun fires by itself while the crosshair rests on a zombie.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${UD_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts and GL drivers are opened at run time, not linked: dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core, libgl1-mesa-dri, libegl-mesa0, libglx-mesa0")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
