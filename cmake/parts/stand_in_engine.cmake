# The stand-in engine (tools/stand_in_engine): in the development flavour it ships as
# resources/sing-box beside korven and korven-cli; in production it is built only for the tests,
# outside resources/, and the real sing-box comes from the packager.
if(KORVEN_FLAVOUR STREQUAL "development" OR KORVEN_BUILD_TESTS)
  add_executable(stand-in-engine
    ${CMAKE_SOURCE_DIR}/tools/stand_in_engine/main.cpp
    ${CMAKE_SOURCE_DIR}/tools/stand_in_engine/config_check.cpp)
  target_compile_options(stand-in-engine PRIVATE ${KORVEN_WARNINGS})
  target_link_libraries(stand-in-engine PRIVATE nlohmann_json::nlohmann_json)
  if(KORVEN_FLAVOUR STREQUAL "development")
    set(_stand_in_dir ${CMAKE_BINARY_DIR}/resources)
  else()
    set(_stand_in_dir ${CMAKE_BINARY_DIR}/stand-in-engine)
  endif()
  set_target_properties(stand-in-engine PROPERTIES
    OUTPUT_NAME sing-box
    RUNTIME_OUTPUT_DIRECTORY ${_stand_in_dir})
  set(KORVEN_STAND_IN_ENGINE ${_stand_in_dir}/sing-box)
endif()
