# The real sing-box, built from its Go module by scripts/build-engine.sh (scripts/setup.sh passes
# its path). Development builds ship it as resources/sing-box beside korven and korven-cli; a
# production build leaves resources/ to the packager and uses it only for the tests.
set(KORVEN_SING_BOX "" CACHE FILEPATH "The sing-box program, as scripts/build-engine.sh prints it")
if(KORVEN_FLAVOUR STREQUAL "development" OR KORVEN_BUILD_TESTS)
  if(NOT KORVEN_SING_BOX OR NOT EXISTS "${KORVEN_SING_BOX}")
    message(FATAL_ERROR "sing-box is missing (KORVEN_SING_BOX='${KORVEN_SING_BOX}'): development builds "
      "and the tests run the real engine. Run scripts/setup.sh, or configure with "
      "-DKORVEN_SING_BOX=\"$(scripts/build-engine.sh)\".")
  endif()
endif()
if(KORVEN_FLAVOUR STREQUAL "development")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/resources/sing-box
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND ${CMAKE_COMMAND} -E copy ${KORVEN_SING_BOX} ${CMAKE_BINARY_DIR}/resources/sing-box
    DEPENDS ${KORVEN_SING_BOX}
    COMMENT "Shipping sing-box as resources/sing-box")
  add_custom_target(engine ALL DEPENDS ${CMAKE_BINARY_DIR}/resources/sing-box)
endif()
