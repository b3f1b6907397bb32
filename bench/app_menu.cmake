quillary_bench(bench_app_menu ${CMAKE_CURRENT_LIST_DIR}/MenuBench.cpp DEPS quillary_app quillary_dialogs)
