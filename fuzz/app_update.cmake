quillary_fuzzer(update_answer ${CMAKE_CURRENT_SOURCE_DIR}/UpdateAnswerFuzz.cpp DEPS quillary_app)
