quillary_bench(bench_render_preview ${CMAKE_CURRENT_LIST_DIR}/PreviewBench.cpp DEPS quillary_render)
