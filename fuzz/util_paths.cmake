quillary_fuzzer(path_helpers ${CMAKE_CURRENT_SOURCE_DIR}/PathUtilFuzz.cpp DEPS quillary_util)
