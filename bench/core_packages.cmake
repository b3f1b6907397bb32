quillary_bench(package_bench ${CMAKE_CURRENT_SOURCE_DIR}/PackageBench.cpp DEPS quillary_core)
