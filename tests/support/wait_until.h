// Waiting on a condition with a generous time-out, instead of sleeping for luck.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testsupport
