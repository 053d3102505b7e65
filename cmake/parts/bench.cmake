# The benchmark's timing of connect and disconnect through the host's own dispatcher
# (bench/engine_timing.cpp); bench/run.sh runs it beside a copy of the engine.
add_executable(korven-bench-engine ${CMAKE_SOURCE_DIR}/bench/engine_timing.cpp)
target_compile_options(korven-bench-engine PRIVATE ${KORVEN_WARNINGS})
target_link_libraries(korven-bench-engine PRIVATE korven_core)
