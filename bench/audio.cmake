zv_add_bench(bench_audio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_backend.cpp
  LIBS zv_engine)
