# The "installer" target: KORVEN-Setup-<version>.exe made by Debian's makensis from
# packaging/windows/korven.nsi, holding korven.exe, sing-box.exe (KORVEN_WINDOWS_ENGINE, made by
# "scripts/build-engine.sh windows") and the licence texts. WebView2Loader.dll comes from
# Microsoft's WebView2 SDK, which this build does not fetch: given as KORVEN_WEBVIEW2_LOADER it
# is shipped beside korven.exe.
find_program(KORVEN_MAKENSIS makensis)
set(KORVEN_WINDOWS_ENGINE "" CACHE FILEPATH "sing-box.exe for the installer (scripts/build-engine.sh windows)")
set(KORVEN_WEBVIEW2_LOADER "" CACHE FILEPATH "WebView2Loader.dll (x64) of the WebView2 SDK, shipped when given")

if(NOT KORVEN_MAKENSIS OR NOT KORVEN_WINDOWS_ENGINE)
  return()
endif()
set(KORVEN_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/KORVEN-Setup-${PROJECT_VERSION}.exe)
set(_nsis ${CMAKE_SOURCE_DIR}/packaging/windows/korven.nsi)
get_filename_component(_engine_dir ${KORVEN_WINDOWS_ENGINE} DIRECTORY)
set(_defines -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE:korven> -DENGINE=${KORVEN_WINDOWS_ENGINE}
  -DENGINE_LICENSE=${_engine_dir}/LICENSE
  -DICON=${CMAKE_BINARY_DIR}/korven.ico -DSOURCE=${CMAKE_SOURCE_DIR} -DOUTFILE=${KORVEN_WINDOWS_SETUP})
if(KORVEN_WEBVIEW2_LOADER)
  list(APPEND _defines -DWEBVIEW2_LOADER=${KORVEN_WEBVIEW2_LOADER})
endif()
add_custom_command(OUTPUT ${KORVEN_WINDOWS_SETUP}
  COMMAND ${KORVEN_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${_defines} ${_nsis}
  DEPENDS korven ${_nsis} ${KORVEN_WINDOWS_ENGINE} ${CMAKE_BINARY_DIR}/korven.ico
    ${CMAKE_SOURCE_DIR}/packaging/windows/COPYRIGHT.txt
  COMMENT "Making KORVEN-Setup-${PROJECT_VERSION}.exe")
add_custom_target(installer DEPENDS ${KORVEN_WINDOWS_SETUP})
