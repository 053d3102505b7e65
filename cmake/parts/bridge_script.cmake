# Embeds src/shell/bridge.js, the script the host injects into its page, as a C++ string.
set(_bridge_js ${CMAKE_SOURCE_DIR}/src/shell/bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_bridge_js})
file(READ ${_bridge_js} _bridge_source)
file(CONFIGURE OUTPUT ${KORVEN_GENERATED_DIR}/bridge_script.hpp
  CONTENT "// Generated from src/shell/bridge.js; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace korven::shell {\ninline constexpr std::string_view kBridgeScript = R\"korvenjs(@_bridge_source@)korvenjs\";\n}  // namespace korven::shell\n"
  @ONLY)
