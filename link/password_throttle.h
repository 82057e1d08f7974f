// Slows the guessing of the server password. Once a source (a phone's address) has given
// kFreeWrongPasswords wrong passwords, every further check of a password from it waits its turn,
// one at a time, and each after a pause: 1 s, doubling with each wrong password up to 30 s. A
// right password clears the count, and 10 minutes without a wrong one forget it. The pause holds
// right and wrong passwords alike, so a guesser gains nothing by giving up early or by opening
// many connections.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/clock.h"

class PasswordThrottle {
 public:
  static constexpr int kFreeWrongPasswords = 5;
  static constexpr std::uint32_t kFirstPauseMs = 1000;
  static constexpr std::uint32_t kLongestPauseMs = 30000;
  static constexpr std::uint32_t kForgetAfterMs = 10 * 60 * 1000;

  // Checks a password from `source` with `isRight` once the source's turn and pause have come,
  // waited on `clock`, and returns what it said. Nothing, and no check, when `stop` is requested
  // first, or when `gone` says the connection
  // that asked has gone by its turn or by the end of its pause: a connection given up takes no
  // pause from the checks behind it, which still wait their own.
  std::optional<bool> Check(const std::string& source, platform::Clock& clock,
                            std::stop_token stop, const std::function<bool()>& gone,
                            const std::function<bool()>& isRight);
  // The checks of `source` under way or waiting for their turn.
  std::size_t Queued(const std::string& source);

 private:
  struct Source {
    int wrong = 0;
    std::uint32_t lastWrongTick = 0;
    std::uint64_t nextTicket = 0;
    std::deque<std::uint64_t> queue;  // the checks waiting, the one whose turn it is first
  };
  // The pause before the check whose turn it is, once a forgotten count is cleared.
  static std::uint32_t PauseOf(Source& source, std::uint32_t now);
  // Leaves the queue of `key`, and forgets a source that has nothing left to remember.
  void Leave(const std::string& key, std::uint64_t ticket);
  // Forgets the sources whose last wrong password is older than kForgetAfterMs, so addresses
  // that guessed once do not pile up.
  void ForgetStale(std::uint32_t now);

  std::mutex mutex_;
  std::condition_variable_any turn_;
  std::map<std::string, Source> sources_;
};
