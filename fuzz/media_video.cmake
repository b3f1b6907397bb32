quillary_fuzzer(video_decoder ${CMAKE_CURRENT_SOURCE_DIR}/VideoFuzz.cpp DEPS quillary_media)
