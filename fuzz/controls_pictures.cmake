quillary_fuzzer(qt_pictures ${CMAKE_CURRENT_SOURCE_DIR}/QtPictureFuzz.cpp DEPS quillary_controls)
