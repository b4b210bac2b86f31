# Round trip of a message through both mailboxes between two processes.
zv_add_bench(bench_ipc_roundtrip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipc_roundtrip.cpp
  LIBS zv_ipc)
