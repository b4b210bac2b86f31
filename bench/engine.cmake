# The engine graph offline: eight tracks of shipped presets and dense patterns.
zv_add_bench(bench_engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_offline.cpp
  LIBS zv_engine)
target_compile_definitions(bench_engine PRIVATE ZV_SOURCE_PRESETS_DIR="${CMAKE_SOURCE_DIR}/presets")

# Many voices of one instrument file (the reference voice by default); see its header.
zv_add_bench(bench_engine_voices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_voices.cpp
  LIBS zv_engine)
target_include_directories(bench_engine_voices PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_engine_voices PRIVATE
  ZV_SUPPORT_INSTRUMENTS_DIR="${CMAKE_SOURCE_DIR}/tests/support/instruments")

# The engine thread's transport report, formatted and queued for the GUI.
zv_add_bench(bench_engine_report
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_report.cpp
  LIBS zv_engine)

# The same load in real time on the paced test device that reports under-runs.
if(TARGET zv_alsa_test_env)
  zv_add_bench(bench_engine_realtime
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_realtime.cpp
    LIBS zv_engine zv_alsa_test_env)
  target_include_directories(bench_engine_realtime PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(bench_engine_realtime PRIVATE ZV_SOURCE_PRESETS_DIR="${CMAKE_SOURCE_DIR}/presets")
endif()

# Chain instruments of 64, 128 and 256 modules for bench_engine_voices --instrument.
foreach(n 64 128 256)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULES=${n} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/instruments/chain_${n}.json
                  -P ${CMAKE_CURRENT_LIST_DIR}/instruments/make_chain.cmake)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/instruments/make_chain.cmake)
