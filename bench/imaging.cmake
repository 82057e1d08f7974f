# The imaging benchmarks: the frame codec, the camera path and motion detection, each against
# bare libjpeg-turbo (or the plain camera call) in the same run.
set(ORVELO_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/../shared/data" CACHE PATH
    "Folder holding the test pictures (vtest/0001.jpg …)")
pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

find_library(LIBYUV yuv REQUIRED)

# Ratios taken as medians over interleaved rounds, for every benchmark program.
add_library(orvelo_bench_ratios STATIC imaging/ratio_reporter.cpp imaging/recorded_frames.cpp)
target_link_libraries(orvelo_bench_ratios PUBLIC benchmark::benchmark orvelo_imaging)
target_compile_definitions(orvelo_bench_ratios PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")

add_executable(imaging_bench
  imaging/imaging_bench.cpp
  imaging/scaler_bench.cpp
)
target_link_libraries(imaging_bench PRIVATE
  orvelo_bench_ratios orvelo_testcameras orvelo_capture orvelo_imaging PkgConfig::BENCH_TURBOJPEG ${LIBYUV})
target_compile_definitions(imaging_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
