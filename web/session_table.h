// The log-in sessions of the web viewer. A session is a cookie of 256 random bits that a right
// password earns; it lasts 30 days. Only a digest of each cookie is kept, in a file of the
// settings folder (mode 0600), so sessions outlive a restart of the server and the file gives
// nobody a cookie. Every session was opened under the password of the moment: when the server
// password changes, every session ends. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "web/secrets.h"

namespace web {

class SessionTable {
 public:
  static constexpr std::int64_t kLifetimeSeconds = 30 * 24 * 3600;
  // Sessions kept at most; a new one beyond this ends the oldest.
  static constexpr std::size_t kMaxSessions = 256;
  static constexpr std::string_view kCookieName = "orvelo_session";

  // `file` empty: nothing is kept on disk (tests of the table alone).
  SessionTable(std::string file, platform::Clock& clock);

  // A new session's cookie value under `password`; empty when no random bytes could be had.
  std::string Open(std::string_view password);
  // True when `cookie` names a live session opened under `password`. A password other than the
  // sessions' own ends them all.
  bool Valid(std::string_view cookie, std::string_view password);
  void Close(std::string_view cookie);
  // Ends every session (a password change the caller knows of).
  void CloseAll();
  // Ends every session unless `password` is the one they were opened under.
  void FollowPassword(std::string_view password);
  // Changes whenever sessions end otherwise than by their age: viewers that hold one check it.
  std::uint64_t Generation() const { return generation_; }
  std::size_t Count();

 private:
  // Under mutex_.
  void Load();
  void Save();
  // Under mutex_.
  void Follow(std::string_view password);
  void DropExpired();

  const std::string file_;
  platform::Clock& clock_;
  std::mutex mutex_;
  // Keys the digest of the password the sessions belong to; made with the file.
  Digest salt_{};
  bool hasPassword_ = false;
  Digest passwordTag_{};
  // Cookie digest to expiry (seconds since the epoch).
  std::map<Digest, std::int64_t> sessions_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace web
