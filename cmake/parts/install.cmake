# What `cmake --install` puts on the system, and so what the Debian package carries
# (scripts/package.sh): the program, the engine in its own folder, the desktop entry, icons,
# AppStream metainfo, the polkit action and the systemd units of the engine service.
include(GNUInstallDirs)
set(_packaging ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS korven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The engine goes where the program looks for it: the build's resource folder.
if(KORVEN_RESOURCE_DIR AND KORVEN_SING_BOX)
  install(PROGRAMS ${KORVEN_SING_BOX} DESTINATION ${KORVEN_RESOURCE_DIR} RENAME sing-box)
endif()

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/png/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME com.korven.client.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/korven.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.korven.client.svg)
install(FILES ${_packaging}/com.korven.client.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/com.korven.client.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The privileged engine helper lives beside the engine (or beside the program when the build has
# no resource folder), where the program starts it; the polkit action names that path, so the
# prompt names the helper and an administrator can allow it alone.
if(KORVEN_RESOURCE_DIR)
  set(_helper_dir ${KORVEN_RESOURCE_DIR})
else()
  set(_helper_dir ${CMAKE_INSTALL_FULL_BINDIR})
endif()
install(TARGETS korven-engine-helper RUNTIME DESTINATION ${_helper_dir})
set(KORVEN_HELPER_PATH ${_helper_dir}/korven-engine-helper)
configure_file(${_packaging}/com.korven.client.policy.in ${CMAKE_BINARY_DIR}/com.korven.client.policy @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/com.korven.client.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# The engine service: systemd listens on a socket and starts the same helper per connection.
configure_file(${_packaging}/korven-engine-helper@.service.in ${CMAKE_BINARY_DIR}/korven-engine-helper@.service @ONLY)
install(FILES ${_packaging}/korven-engine-helper.socket ${CMAKE_BINARY_DIR}/korven-engine-helper@.service
  DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
