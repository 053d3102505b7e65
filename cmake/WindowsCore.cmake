# The core for 64-bit Windows (cmake/toolchains/mingw-w64-x86_64.cmake): dispatcher, VPN engine,
# HTTP and link commands, start-up and elevation, on src/platform/windows/, with korven-cli.exe
# and the tests that run under wine (tests/windows/run.sh); korven.exe, the window shell of
# src/shell/windows/ on the same start-up as Linux; and the installer (the "installer" target,
# packaging/windows/).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
  message(FATAL_ERROR "The Windows build needs mingw-w64 g++ 12 or later (POSIX threads flavour)")
endif()

# nlohmann/json is header-only: the build machine's copy serves, through a folder that holds it
# alone, so no other header of the build machine reaches the Windows compiler.
find_path(KORVEN_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
file(CREATE_LINK ${KORVEN_HOST_NLOHMANN_DIR}/nlohmann ${_host_headers}/nlohmann SYMBOLIC)

enable_language(RC)
find_package(Threads REQUIRED)
set(KORVEN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

# Everything below the window shell that does not need GLib, libcurl or brotli, with the
# Windows platform and the Windows HTTP client (net/windows/, in the place of net/curl/).
file(GLOB KORVEN_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/ipc/*.cpp
  ${CMAKE_SOURCE_DIR}/src/vpn/*.cpp
  ${CMAKE_SOURCE_DIR}/src/net/*.cpp
  ${CMAKE_SOURCE_DIR}/src/net/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_runners/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/app/elevation.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/*.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/windows/*.cpp)
# The brotli and GLib pieces of assets/ have Windows counterparts in assets/windows/. The page's
# own table goes into korven.exe alone (below), so the core and its tests build without the page.
list(FILTER KORVEN_CORE_SOURCES EXCLUDE REGEX ".*/src/assets/(brotli|digest_glib|embedded_page)\\.cpp$")

add_library(korven_core STATIC ${KORVEN_CORE_SOURCES})
target_include_directories(korven_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${KORVEN_GENERATED_DIR})
target_include_directories(korven_core SYSTEM PUBLIC ${_host_headers})
# Windows 10 API level; UNICODE so that every call takes the UTF-16 spelling.
target_compile_definitions(korven_core PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(korven_core PRIVATE ${KORVEN_WARNINGS})
# IsUserAnAdmin and ShellExecuteW are looked up at run time (platform/windows/win32/shell32.cpp);
# SHGetKnownFolderPath is linked as usual.
target_link_libraries(korven_core PUBLIC Threads::Threads advapi32 bcrypt crypt32 ole32 shell32 shlwapi winhttp)

# The tool's "quit" runs the program's own way of ending (app/event_handlers.cpp, also korven.exe's).
add_executable(korven-cli tools/korven_cli.cpp ${CMAKE_SOURCE_DIR}/src/app/event_handlers.cpp)
target_compile_options(korven-cli PRIVATE ${KORVEN_WARNINGS})
target_link_libraries(korven-cli PRIVATE korven_core)

# The injected bridge script as a C++ string (shell/bridge_key.cpp), as on Linux.
include(parts/bridge_script)

# The page, stored uncompressed (Windows has no brotli decoder to give it) by the packer built
# for the build machine without brotli.
include(PageBuild)
find_program(KORVEN_HOST_CXX NAMES g++-12 g++ c++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_host_packer ${CMAKE_BINARY_DIR}/host/korven-pack-assets)
add_custom_command(OUTPUT ${_host_packer}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${KORVEN_HOST_CXX} -std=c++23 -O1 -Wall -Wextra -DKORVEN_PACK_IDENTITY_ONLY
          ${CMAKE_SOURCE_DIR}/tools/pack_assets.cpp -o ${_host_packer}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/pack_assets.cpp
  COMMENT "Building the asset packer for the build machine"
  VERBATIM)
set(_asset_table ${KORVEN_GENERATED_DIR}/embedded_assets.cpp)
add_custom_command(OUTPUT ${_asset_table}
  COMMAND ${_host_packer} --identity ${_asset_table} ${_page_dir}
  DEPENDS ${_host_packer} ${_page_stamp}
  COMMENT "Packing the page into the asset table (stored)"
  VERBATIM)

# korven.exe: the shared start-up, handlers and tray description over the Windows window shell.
set(_icon ${CMAKE_BINARY_DIR}/korven.ico)
set(_icon_sizes 16 24 32 48 64 128 256)
list(TRANSFORM _icon_sizes PREPEND ${CMAKE_SOURCE_DIR}/icons/png/ OUTPUT_VARIABLE _icon_sources)
list(TRANSFORM _icon_sources APPEND .png)
add_custom_command(OUTPUT ${_icon}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/packaging/windows/make_icon.py ${_icon} ${_icon_sources}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/make_icon.py ${_icon_sources}
  COMMENT "Making korven.ico")
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/shell/windows/korven.rc PROPERTIES OBJECT_DEPENDS ${_icon})
file(GLOB _windows_shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/windows/*.cpp)
add_executable(korven WIN32
  ${CMAKE_SOURCE_DIR}/src/main.cpp
  ${CMAKE_SOURCE_DIR}/src/app/startup.cpp
  ${CMAKE_SOURCE_DIR}/src/app/event_handlers.cpp
  ${CMAKE_SOURCE_DIR}/src/app/launch_request.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/tray_menu.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/bridge_key.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/bridge_routing.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/window_operations.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/embedded_page.cpp
  ${_asset_table}
  ${_windows_shell_sources}
  ${CMAKE_SOURCE_DIR}/src/shell/windows/korven.rc)
target_compile_options(korven PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KORVEN_WARNINGS}>)
target_include_directories(korven PRIVATE ${CMAKE_BINARY_DIR})
string(REPLACE "." "," _version_commas "${PROJECT_VERSION},0")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/korven_version.h CONTENT
  "#define KORVEN_VERSION_COMMAS ${_version_commas}\n#define KORVEN_VERSION_TEXT \"${PROJECT_VERSION}\"\n")
target_link_libraries(korven PRIVATE korven_core user32)
# The shipped program carries no debug information (some 30 MB of it).
target_link_options(korven PRIVATE -s)

include(WindowsInstaller)

if(KORVEN_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
