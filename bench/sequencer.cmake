zv_add_bench(bench_sequencer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequencer_polyrhythmic.cpp
  LIBS zv_engine)
