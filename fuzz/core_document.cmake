quillary_fuzzer(document_reader ${CMAKE_CURRENT_SOURCE_DIR}/DocumentFuzz.cpp DEPS quillary_core)
