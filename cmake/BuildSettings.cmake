# Reads settings/build-settings.json (the same file the page build reads) and writes
# build_settings.hpp. Each value can be overridden at configure time with
# -DKORVEN_SETTING_<NAME>=value, NAME being the key in upper case.
set(KORVEN_SETTINGS_FILE ${CMAKE_SOURCE_DIR}/settings/build-settings.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KORVEN_SETTINGS_FILE})
file(READ ${KORVEN_SETTINGS_FILE} _settings_json)

if(NOT KORVEN_FLAVOUR MATCHES "^(production|development)$")
  message(FATAL_ERROR "KORVEN_FLAVOUR must be production or development, not '${KORVEN_FLAVOUR}'")
endif()

string(JSON _count LENGTH ${_settings_json} production)
math(EXPR _last "${_count} - 1")
set(_members "")
foreach(i RANGE ${_last})
  string(JSON _key MEMBER ${_settings_json} production ${i})
  string(JSON _value GET ${_settings_json} production ${_key})
  if(KORVEN_FLAVOUR STREQUAL "development")
    string(JSON _dev ERROR_VARIABLE _missing GET ${_settings_json} development ${_key})
    if(NOT _missing)
      set(_value ${_dev})
    endif()
  endif()
  string(TOUPPER ${_key} _upper)
  if(DEFINED KORVEN_SETTING_${_upper})
    set(_value ${KORVEN_SETTING_${_upper}})
  endif()
  set(KORVEN_SETTING_VALUE_${_upper} ${_value})
  string(REPLACE "\\" "\\\\" _escaped "${_value}")
  string(REPLACE "\"" "\\\"" _escaped "${_escaped}")
  string(APPEND _members "inline constexpr std::string_view ${_key} = \"${_escaped}\";\n")
endforeach()

if(KORVEN_FLAVOUR STREQUAL "development")
  set(_is_dev true)
else()
  set(_is_dev false)
endif()

# Where an installed program finds what ships beside it (sing-box); empty means the
# executable's own folder, as in a build folder.
set(KORVEN_RESOURCE_DIR "" CACHE PATH "Folder of the installed engine (empty: the executable's folder)")

set(KORVEN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVEN_GENERATED_DIR})
set(_header "// Generated from settings/build-settings.json; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace korven::build_settings {\ninline constexpr std::string_view flavour = \"${KORVEN_FLAVOUR}\";\ninline constexpr bool development = ${_is_dev};\ninline constexpr std::string_view version = \"${PROJECT_VERSION}\";\ninline constexpr unsigned version_major = ${PROJECT_VERSION_MAJOR};\ninline constexpr unsigned version_minor = ${PROJECT_VERSION_MINOR};\ninline constexpr unsigned version_patch = ${PROJECT_VERSION_PATCH};\ninline constexpr std::string_view resource_folder = \"${KORVEN_RESOURCE_DIR}\";\n${_members}}  // namespace korven::build_settings\n")
file(CONFIGURE OUTPUT ${KORVEN_GENERATED_DIR}/build_settings.hpp CONTENT "${_header}")
