# The web viewer against its references: bytes per frame against /mjpeg, server CPU per frame
# against a phone. Needs the tests' client (ORVELO_BUILD_TESTS).
if(TARGET orvelo_web_testclient)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  add_executable(web_bench
    web/web_bench.cpp
    link/bench_phone.cpp
    link/bench_phone_server.cpp
    imaging/recorded_frames.cpp
  )
  target_link_libraries(web_bench PRIVATE orvelo_web orvelo_web_testclient orvelo_link orvelo_testcameras orvelo_capture
                                          orvelo_imaging orvelo_phone_protocol orvelo_testsupport nlohmann_json::nlohmann_json)
  target_compile_definitions(web_bench PRIVATE ORVELO_TEST_DATA_DIR="${ORVELO_TEST_DATA_DIR}")
endif()
