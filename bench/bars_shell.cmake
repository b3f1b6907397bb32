quillary_bench(shell_bench ${CMAKE_CURRENT_SOURCE_DIR}/ShellBench.cpp DEPS quillary_bars)
