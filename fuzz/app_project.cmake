quillary_fuzzer(project_used ${CMAKE_CURRENT_SOURCE_DIR}/ProjectUseFuzz.cpp DEPS quillary_app)

# Writes the corpus entries that are whole projects and clip shows (run by hand).
add_executable(project_corpus_maker EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/ProjectCorpusMaker.cpp)
target_link_libraries(project_corpus_maker PRIVATE quillary_app)
set_target_properties(project_corpus_maker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
