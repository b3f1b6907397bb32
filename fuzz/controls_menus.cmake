quillary_fuzzer(menu_definition ${CMAKE_CURRENT_SOURCE_DIR}/MenuDefinitionFuzz.cpp DEPS quillary_controls)
