quillary_fuzzer(audio_decoder ${CMAKE_CURRENT_SOURCE_DIR}/AudioDecoderFuzz.cpp DEPS quillary_media)
