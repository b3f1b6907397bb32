quillary_fuzzer(edit_paste ${CMAKE_CURRENT_SOURCE_DIR}/EditPasteFuzz.cpp DEPS quillary_editors)
