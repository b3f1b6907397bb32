quillary_bench(bench_media_open ${CMAKE_CURRENT_LIST_DIR}/OpenBench.cpp DEPS quillary_media)
