# The program: the engine process and the GUI process it forks.
if(NOT TARGET zv_engine OR NOT TARGET zv_gui)
  return()
endif()
add_executable(zephrovalune
  ${CMAKE_CURRENT_LIST_DIR}/../source/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/App.cpp)
target_link_libraries(zephrovalune PRIVATE zv_engine zv_gui)
foreach(data zv_presets zv_assets)
  if(TARGET ${data})
    add_dependencies(zephrovalune ${data})
  endif()
endforeach()
