quillary_bench(bench_dialogs_export ${CMAKE_CURRENT_LIST_DIR}/DialogsBench.cpp DEPS quillary_dialogs)
