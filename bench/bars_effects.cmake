quillary_bench(bench_bars_effects ${CMAKE_CURRENT_LIST_DIR}/BarsBench.cpp DEPS quillary_bars)
# Fifty previewed transitions in a folder of their own (a test library of the tests folder).
target_compile_definitions(bench_bars_effects PRIVATE
  QUILLARY_BENCH_PICKER_DIR="${CMAKE_BINARY_DIR}/testplugins/picker_many")
add_dependencies(bench_bars_effects test_picker_many quillary_langpacks)
