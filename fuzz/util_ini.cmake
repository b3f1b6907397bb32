quillary_fuzzer(ini_parse ${CMAKE_CURRENT_SOURCE_DIR}/IniFileFuzz.cpp DEPS quillary_util)
