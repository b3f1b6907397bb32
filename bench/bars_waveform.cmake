quillary_bench(bench_bars_waveform ${CMAKE_CURRENT_LIST_DIR}/WaveformBench.cpp DEPS quillary_bars)
