# A local camera's capture thread at 640 × 480 and 30 frames a second, against the conversion
# alone in the same run.
add_executable(capture_bench
  capture/capture_bench.cpp
  imaging/recorded_frames.cpp
)
target_link_libraries(capture_bench PRIVATE orvelo_testcameras orvelo_capture orvelo_imaging)
target_compile_definitions(capture_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
