# The network camera's GetFrame against a bare decode and scale, served by orvelo-ipcam's camera.
add_executable(ip_camera_bench capture/ip_camera_bench.cpp)
target_link_libraries(ip_camera_bench PRIVATE
  orvelo_bench_ratios orvelo_capture orvelo_ipcam_service PkgConfig::BENCH_TURBOJPEG)
target_compile_definitions(ip_camera_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")

# Hostile cameras: the decompression bomb's refusal, and the cookie and header floods.
add_executable(hostile_camera_bench capture/hostile_camera_bench.cpp)
target_link_libraries(hostile_camera_bench PRIVATE
  orvelo_bench_ratios orvelo_capture orvelo_ipcam_service orvelo_crafted_jpegs PkgConfig::BENCH_TURBOJPEG)
