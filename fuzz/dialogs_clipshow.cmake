quillary_fuzzer(clipshow_wizard ${CMAKE_CURRENT_SOURCE_DIR}/ClipShowWizardFuzz.cpp DEPS quillary_dialogs)
