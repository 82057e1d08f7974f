# The DVR benchmarks: the indexed seek against the pass over a day-long file, the index build,
# and a recorder tick against a bare encode.
pkg_check_modules(DVR_BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

add_executable(dvr_bench dvr/dvr_bench.cpp)
target_link_libraries(dvr_bench PRIVATE
  orvelo_bench_ratios orvelo_dvr orvelo_testcameras orvelo_capture orvelo_imaging PkgConfig::DVR_BENCH_TURBOJPEG)
target_compile_definitions(dvr_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
