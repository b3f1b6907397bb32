quillary_bench(bench_output_export ${CMAKE_CURRENT_LIST_DIR}/OutputBench.cpp DEPS quillary_output)
