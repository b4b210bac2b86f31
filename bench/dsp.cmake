# Sound-module benchmarks: ns per sample of each module, the voice chain's real-time factor,
# and decaying tails with and without flush-to-zero.
zv_add_bench(bench_dsp SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp_modules.cpp LIBS zv_engine)
