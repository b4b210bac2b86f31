# The engine graph offline: eight tracks of shipped presets and dense patterns.
zv_add_bench(bench_engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_offline.cpp
  LIBS zv_engine)
target_compile_definitions(bench_engine PRIVATE ZV_SOURCE_PRESETS_DIR="${CMAKE_SOURCE_DIR}/presets")
