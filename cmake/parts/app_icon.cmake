# The window and tray icon (the 16 px rendering of icons/korven.svg) compiled into the program.
set(_icon_png ${CMAKE_SOURCE_DIR}/icons/png/16.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icon_png})
file(READ ${_icon_png} _icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _icon_bytes "${_icon_hex}")
file(CONFIGURE OUTPUT ${KORVEN_GENERATED_DIR}/app_icon.cpp
  CONTENT "// Generated from icons/png/16.png; do not edit.\n#include \"shell/app_icon.hpp\"\n\nnamespace korven::shell {\nnamespace {\nconst unsigned char kIcon[] = {@_icon_bytes@};\n}  // namespace\n\nstd::span<const unsigned char> app_icon_png() { return kIcon; }\n\n}  // namespace korven::shell\n"
  @ONLY)
target_sources(korven_core PRIVATE ${KORVEN_GENERATED_DIR}/app_icon.cpp)

