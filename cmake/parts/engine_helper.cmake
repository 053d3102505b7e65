# korven-engine-helper, the privileged part, beside korven. Small on purpose: no GTK, no GLib,
# only the pieces of the platform layer it needs.
add_executable(korven-engine-helper
  ${CMAKE_SOURCE_DIR}/src/engine_helper/main.cpp
  ${CMAKE_SOURCE_DIR}/src/engine_helper/engines.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/errno_text.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/helper_channel.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/leftovers.cpp)
target_include_directories(korven-engine-helper PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(korven-engine-helper PRIVATE ${KORVEN_WARNINGS})
add_dependencies(korven korven-engine-helper)

include(GNUInstallDirs)
install(TARGETS korven-engine-helper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The polkit action names the helper itself, so the prompt names it and an administrator can
# allow this program alone.
set(KORVEN_HELPER_PATH ${CMAKE_INSTALL_FULL_BINDIR}/korven-engine-helper)
configure_file(${CMAKE_SOURCE_DIR}/cmake/com.korven.client.engine-helper.policy.in
  ${CMAKE_BINARY_DIR}/com.korven.client.engine-helper.policy @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/com.korven.client.engine-helper.policy
  DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
