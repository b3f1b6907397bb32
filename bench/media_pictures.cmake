quillary_bench(picture_bench ${CMAKE_CURRENT_SOURCE_DIR}/PictureBench.cpp DEPS quillary_media)
