quillary_bench(bench_media_video ${CMAKE_CURRENT_LIST_DIR}/VideoBench.cpp DEPS quillary_media)
