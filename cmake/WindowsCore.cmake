# The core for 64-bit Windows (cmake/toolchains/mingw-w64-x86_64.cmake): dispatcher, VPN engine,
# HTTP and link commands, start-up and elevation, on src/platform/windows/, with korven-cli.exe
# and the tests that run under wine (tests/windows/run.sh). The window shell and the page are
# WebView2's on Windows (docs/windows.md) and are not part of this build.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
  message(FATAL_ERROR "The Windows build needs mingw-w64 g++ 12 or later (POSIX threads flavour)")
endif()

# nlohmann/json is header-only: the build machine's copy serves, through a folder that holds it
# alone, so no other header of the build machine reaches the Windows compiler.
find_path(KORVEN_HOST_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
file(CREATE_LINK ${KORVEN_HOST_NLOHMANN_DIR}/nlohmann ${_host_headers}/nlohmann SYMBOLIC)

find_package(Threads REQUIRED)
set(KORVEN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

# Everything below the window shell that does not need GLib, libcurl or brotli, with the
# Windows platform and the Windows HTTP client in their place.
file(GLOB KORVEN_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/ipc/*.cpp
  ${CMAKE_SOURCE_DIR}/src/vpn/*.cpp
  ${CMAKE_SOURCE_DIR}/src/net/*.cpp
  ${CMAKE_SOURCE_DIR}/src/net/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/app/elevation.cpp)
# The libcurl, iconv and GLib pieces of net/ have Windows counterparts in net/windows/.
list(FILTER KORVEN_CORE_SOURCES EXCLUDE REGEX
  ".*/src/net/(curl_handle|http_exchange|url_parts_curl|charset_converter_iconv|unicode_upper_glib)\\.cpp$")

add_library(korven_core STATIC ${KORVEN_CORE_SOURCES})
target_include_directories(korven_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${KORVEN_GENERATED_DIR})
target_include_directories(korven_core SYSTEM PUBLIC ${_host_headers})
# Windows 10 API level; UNICODE so that every call takes the UTF-16 spelling.
target_compile_definitions(korven_core PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(korven_core PRIVATE ${KORVEN_WARNINGS})
# IsUserAnAdmin and ShellExecuteW are looked up at run time (platform/windows/shell32.cpp);
# SHGetKnownFolderPath is linked as usual.
target_link_libraries(korven_core PUBLIC Threads::Threads advapi32 ole32 shell32 shlwapi winhttp)

add_executable(korven-cli tools/korven_cli.cpp)
target_compile_options(korven-cli PRIVATE ${KORVEN_WARNINGS})
target_link_libraries(korven-cli PRIVATE korven_core)

if(KORVEN_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
