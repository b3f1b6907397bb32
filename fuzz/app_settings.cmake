quillary_fuzzer(settings_profile ${CMAKE_CURRENT_SOURCE_DIR}/SettingsFuzz.cpp DEPS quillary_app)
