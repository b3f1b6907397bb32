quillary_fuzzer(missing_media ${CMAKE_CURRENT_SOURCE_DIR}/MissingMediaFuzz.cpp DEPS quillary_dialogs)
