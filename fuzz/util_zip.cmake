quillary_fuzzer(zip_reader ${CMAKE_CURRENT_SOURCE_DIR}/ZipReaderFuzz.cpp DEPS quillary_util)
