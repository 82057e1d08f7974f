// Slows down password guessing: each client address may fail five log-ins freely; the fifth
// failure locks it out for 30 s, and every failure after a lock-out doubles the next one, up to
// 15 minutes. A right password forgets the address's failures. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace web {

class LoginGuard {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr std::uint32_t kFirstLockMs = 30'000;
  static constexpr std::uint32_t kLongestLockMs = 15 * 60'000;

  explicit LoginGuard(platform::Clock& clock) : clock_(clock) {}

  // Milliseconds before `address` may try again; 0 when it may now. A client that is locked
  // out gets no answer about its password at all, right or wrong.
  std::uint32_t WaitBefore(const std::string& address);
  void Failed(const std::string& address);
  void Succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    std::uint32_t lockMs = 0;         // the length of the present lock-out
    std::uint32_t lockedAt = 0;       // tick count when it began
    std::uint32_t lastFailureAt = 0;  // tick count
  };
  // The lock-out left for a record at tick `now`.
  static std::uint32_t Remaining(const Record& record, std::uint32_t now);
  // Keeps the table bounded: addresses whose last failure is old and that are not locked go.
  void Prune(std::uint32_t now);

  platform::Clock& clock_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace web
