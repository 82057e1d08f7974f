# The phone link over loopback: frame request latency and eight phones at once, run on demand.
add_executable(e2e_bench
  link/bench_phone.cpp
  link/bench_phone_server.cpp
  link/e2e_bench.cpp
  imaging/recorded_frames.cpp
)
target_link_libraries(e2e_bench PRIVATE orvelo_link orvelo_testcameras orvelo_capture orvelo_imaging orvelo_phone_protocol)
target_compile_definitions(e2e_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
