quillary_bench(bench_app_timeline ${CMAKE_CURRENT_LIST_DIR}/TimelineBench.cpp DEPS quillary_app)
