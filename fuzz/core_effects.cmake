quillary_fuzzer(effect_records ${CMAKE_CURRENT_SOURCE_DIR}/EffectRecordsFuzz.cpp DEPS quillary_core)
