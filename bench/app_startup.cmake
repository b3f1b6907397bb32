quillary_bench(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/StartupBench.cpp DEPS quillary_app)
