# Module framework and audio graph.
zv_add_bench(bench_graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_process.cpp
  LIBS zv_engine_objs)
target_include_directories(bench_graph PRIVATE ${CMAKE_SOURCE_DIR}/tests)
