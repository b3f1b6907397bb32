quillary_fuzzer(clipshow_package ${CMAKE_CURRENT_SOURCE_DIR}/ClipShowFuzz.cpp DEPS quillary_core)
