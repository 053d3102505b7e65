# korven-engine-helper, the privileged part, beside korven. Small on purpose: no GTK, no GLib,
# only the pieces of the platform layer it needs, its protocol (shared with the program's client),
# the engine's allow-list and command line (shared with the program), and sd-login for who may use
# the service.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_executable(korven-engine-helper
  ${CMAKE_SOURCE_DIR}/src/engine_helper/main.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/protocol.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/engine_user.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/engines.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/service_peer.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/traffic_guard.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/traffic/engine_routes.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/posix/spawn.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/traffic/firewall.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/error_text.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/leftovers.cpp
  ${CMAKE_SOURCE_DIR}/src/vpn/engine_allow_list.cpp
  ${CMAKE_SOURCE_DIR}/src/vpn/engine_runner.cpp)
target_include_directories(korven-engine-helper PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(korven-engine-helper PRIVATE ${KORVEN_WARNINGS})
target_link_libraries(korven-engine-helper PRIVATE PkgConfig::SYSTEMD PkgConfig::NFTABLES nlohmann_json::nlohmann_json)
add_dependencies(korven korven-engine-helper)
# Installed (with the polkit action that names it) by install.cmake.
