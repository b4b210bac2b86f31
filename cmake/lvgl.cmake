# Demo of the LVGL layer: an 800x480 SDL window with a slider, a dropdown, an arc and a label.
if(TARGET lvgl)
  add_executable(lvgl_demo ${CMAKE_SOURCE_DIR}/lib/lvgl/demo/lvgl_demo.cpp)
  target_link_libraries(lvgl_demo PRIVATE lvgl)
endif()
