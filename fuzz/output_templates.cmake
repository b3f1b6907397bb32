quillary_fuzzer(encoder_templates ${CMAKE_CURRENT_SOURCE_DIR}/EncoderTemplateFuzz.cpp DEPS quillary_output)
