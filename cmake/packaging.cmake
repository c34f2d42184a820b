# Packages: `cpack` in a build folder makes a .deb and a .tar.gz holding the program, its desktop
# entry and its icons (hicolor theme sizes, plus the scalable picture).
if(NOT TARGET orvessa)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS orvessa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelvarn.app.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(orvessa_icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION ${orvessa_icon_theme}/${size}/apps
    RENAME com.kelvarn.app.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.svg DESTINATION ${orvessa_icon_theme}/scalable/apps
  RENAME com.kelvarn.app.svg)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME orvessa)
set(CPACK_PACKAGE_VENDOR "Orvessa")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Keeps one folder in step with a Pinata account, every file encrypted on the device")
set(CPACK_PACKAGE_CONTACT "Orvessa maintainers <maintainers@orvessa.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries (GTK, WebKitGTK, libsecret, libcurl, ...) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
