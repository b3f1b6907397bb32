quillary_fuzzer(language_pack ${CMAKE_CURRENT_SOURCE_DIR}/LangPackFuzz.cpp DEPS quillary_output quillary_controls)
