#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/headless/service_requests.h"

namespace {

using Request = ServiceRequests::Request;
using std::chrono::microseconds;

// Requests that came while the service was busy are all still there when it asks: a
// termination first, and reloads asked for more than once come as one.
TEST(ServiceRequests, TerminationComesFirstAndReloadsComeOnce) {
  ServiceRequests requests;
  EXPECT_EQ(requests.Wait(microseconds(0)), std::nullopt);
  requests.Reload();
  requests.Reload();
  EXPECT_EQ(requests.Wait(microseconds(0)), Request::Reload);
  EXPECT_EQ(requests.Wait(microseconds(0)), std::nullopt);
  requests.Reload();
  requests.Terminate();
  EXPECT_EQ(requests.Wait(microseconds(0)), Request::Terminate);
  EXPECT_EQ(requests.Wait(microseconds(0)), Request::Terminate);
}

TEST(ServiceRequests, AWaitWithoutLimitEndsWithARequestFromAnotherThread) {
  ServiceRequests requests;
  std::thread signals([&] { requests.Terminate(); });
  EXPECT_EQ(requests.Wait(std::nullopt), Request::Terminate);
  signals.join();
}

}  // namespace
