quillary_fuzzer(peak_cache ${CMAKE_CURRENT_SOURCE_DIR}/PeakCacheFuzz.cpp DEPS quillary_media)
