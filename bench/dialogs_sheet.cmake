quillary_bench(bench_dialogs_sheet ${CMAKE_CURRENT_LIST_DIR}/SheetBench.cpp DEPS quillary_dialogs)
