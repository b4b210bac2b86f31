zv_add_bench(bench_lvgl SOURCES ${CMAKE_CURRENT_LIST_DIR}/lvgl_refresh.cpp LIBS lvgl)
