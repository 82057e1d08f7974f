# The program's start, end to end: time to the main window with an empty and a configured store,
# with and without a relay configuration update; run on demand, as root (network namespace).
if(TARGET orvelo_e2e_support AND TARGET orvelo-relay)
  add_executable(startup_bench shell/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE orvelo_e2e_support)
  target_compile_definitions(startup_bench PRIVATE ORVELO_RELAY_PATH="$<TARGET_FILE:orvelo-relay>")
  add_dependencies(startup_bench orvelo-relay)
endif()

# The server with network cameras and phones, end to end: CPU per delivered frame against a bare
# pipeline, phones sharing one camera, eight phones on six cameras; run on demand, as root.
if(TARGET orvelo_e2e_support AND TARGET orvelo-ipcam)
  add_executable(camera_server_bench shell/camera_server_bench.cpp)
  target_link_libraries(camera_server_bench PRIVATE orvelo_e2e_support orvelo_bench_ratios)
  target_compile_definitions(camera_server_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
endif()
