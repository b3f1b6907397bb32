quillary_fuzzer(url_lists ${CMAKE_CURRENT_SOURCE_DIR}/UrlListFuzz.cpp DEPS quillary_app)
