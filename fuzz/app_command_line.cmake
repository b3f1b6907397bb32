quillary_fuzzer(command_line ${CMAKE_CURRENT_SOURCE_DIR}/CommandLineFuzz.cpp DEPS quillary_app)
