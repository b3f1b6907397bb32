quillary_fuzzer(startup_tips ${CMAKE_CURRENT_SOURCE_DIR}/StartupTipFuzz.cpp DEPS quillary_dialogs)
