# Instruments built from the shipped presets, sixteen voices sounding.
zv_add_bench(bench_instrument
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instrument_voices.cpp
  LIBS zv_engine)
target_compile_definitions(bench_instrument PRIVATE ZV_SOURCE_PRESETS_DIR="${CMAKE_SOURCE_DIR}/presets")
