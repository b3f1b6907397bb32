quillary_bench(bench_render_slide ${CMAKE_CURRENT_SOURCE_DIR}/RenderBench.cpp DEPS quillary_render)
