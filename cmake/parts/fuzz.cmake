# libFuzzer targets (fuzz/*.cpp) over the host's parsers of outside input. Only with clang:
#   CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -DKORVEN_FUZZ=ON -DKORVEN_BUILD_TESTS=OFF
# scripts/fuzz.sh configures, builds and runs them. The targets link their own instrumented copy
# of the host library below the shell (ipc, vpn, net, assets, platform), so the GUI program is
# never built with the fuzzer's instrumentation.
option(KORVEN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(KORVEN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVEN_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(_fuzz_sanitizers address,undefined)
  set(_fuzz_flags -fsanitize=${_fuzz_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

  file(GLOB_RECURSE _fuzz_core_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/ipc/*.cpp ${CMAKE_SOURCE_DIR}/src/vpn/*.cpp ${CMAKE_SOURCE_DIR}/src/net/*.cpp
    ${CMAKE_SOURCE_DIR}/src/assets/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/linux/*.cpp ${CMAKE_SOURCE_DIR}/src/engine_helper/protocol.cpp)
  list(FILTER _fuzz_core_sources EXCLUDE REGEX ".*/src/(platform|net|assets)/windows/.*")
  add_library(korven_fuzz_core STATIC ${_fuzz_core_sources} ${KORVEN_GENERATED_DIR}/embedded_assets.cpp)
  target_include_directories(korven_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${KORVEN_GENERATED_DIR})
  target_compile_options(korven_fuzz_core PUBLIC ${_fuzz_flags} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(korven_fuzz_core PUBLIC -fsanitize=${_fuzz_sanitizers})
  target_link_libraries(korven_fuzz_core PUBLIC
    PkgConfig::GIO PkgConfig::BROTLI CURL::libcurl nlohmann_json::nlohmann_json Threads::Threads)

  add_custom_target(korven-fuzz)
  file(GLOB _fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS _fuzz_targets)
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz-${name} ${source})
    target_compile_options(fuzz-${name} PRIVATE ${KORVEN_WARNINGS} -fsanitize=fuzzer)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz-${name} PRIVATE korven_fuzz_core)
    set_target_properties(fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(korven-fuzz fuzz-${name})
  endforeach()
endif()
