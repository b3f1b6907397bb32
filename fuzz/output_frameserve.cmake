quillary_fuzzer(frame_server ${CMAKE_CURRENT_SOURCE_DIR}/FrameServeFuzz.cpp DEPS quillary_output)
