quillary_bench(thumb_bench ${CMAKE_CURRENT_SOURCE_DIR}/ThumbBench.cpp DEPS quillary_media)
