if(TARGET zv_gui)
  zv_add_bench(bench_gui_project_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_project_file.cpp LIBS zv_gui)
endif()
