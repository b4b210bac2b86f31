if(TARGET zv_gui)
  zv_add_bench(bench_gui_sequencer SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_sequencer.cpp LIBS zv_gui)
  target_include_directories(bench_gui_sequencer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
