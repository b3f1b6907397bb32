quillary_fuzzer(encoder_output ${CMAKE_CURRENT_SOURCE_DIR}/EncoderOutputFuzz.cpp DEPS quillary_output)
