# The engine half as a program of its own: builds the output chain and runs
# the engine loop, answering a GUI on the two mailboxes.
if(NOT TARGET zv_engine)
  return()
endif()
add_executable(zephrovalune-engine ${CMAKE_CURRENT_LIST_DIR}/../source/engine_main.cpp)
target_link_libraries(zephrovalune-engine PRIVATE zv_engine)
if(TARGET zv_presets)
  add_dependencies(zephrovalune-engine zv_presets)
endif()
