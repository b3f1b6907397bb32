quillary_bench(bench_vexa VexaBench.cpp DEPS quillary_media)
