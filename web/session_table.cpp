#include "web/session_table.h"

#include <openssl/rand.h>

#include <fstream>
#include <sstream>

#include "platform/trace.h"
#include "web/replaced_file.h"

namespace web {

namespace {

constexpr std::string_view kFileHeader = "orvelo-web-sessions 1";
constexpr std::size_t kCookieBytes = 32;

bool ParseDigest(const std::string& hex, Digest& out) { return FromHex(hex, out); }

}  // namespace

SessionTable::SessionTable(std::string file, platform::Clock& clock) : file_(std::move(file)), clock_(clock) {
  std::lock_guard lock(mutex_);
  Load();
  if (!hasPassword_) RAND_bytes(salt_.data(), static_cast<int>(salt_.size()));
}

std::string SessionTable::Open(std::string_view password) {
  const std::string cookie = RandomHex(kCookieBytes);
  if (cookie.empty()) return {};
  std::lock_guard lock(mutex_);
  Follow(password);
  DropExpired();
  while (sessions_.size() >= kMaxSessions) {
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    sessions_.erase(oldest);
  }
  sessions_[Sha256(cookie)] = clock_.Now() + kLifetimeSeconds;
  Save();
  return cookie;
}

bool SessionTable::Valid(std::string_view cookie, std::string_view password) {
  if (cookie.size() != kCookieBytes * 2) return false;
  std::lock_guard lock(mutex_);
  Follow(password);
  const auto found = sessions_.find(Sha256(cookie));
  return found != sessions_.end() && found->second > clock_.Now();
}

void SessionTable::Close(std::string_view cookie) {
  std::lock_guard lock(mutex_);
  if (sessions_.erase(Sha256(cookie)) == 0) return;
  ++generation_;
  Save();
}

void SessionTable::CloseAll() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
  ++generation_;
  Save();
}

std::size_t SessionTable::Count() {
  std::lock_guard lock(mutex_);
  DropExpired();
  return sessions_.size();
}

void SessionTable::FollowPassword(std::string_view password) {
  std::lock_guard lock(mutex_);
  Follow(password);
}

void SessionTable::Follow(std::string_view password) {
  const Digest tag = HmacSha256(salt_, password);
  if (hasPassword_ && tag == passwordTag_) return;
  const bool hadSessions = !sessions_.empty();
  sessions_.clear();
  hasPassword_ = true;
  passwordTag_ = tag;
  if (hadSessions) ++generation_;
  Save();
}

void SessionTable::DropExpired() {
  const std::int64_t now = clock_.Now();
  std::erase_if(sessions_, [now](const auto& session) { return session.second <= now; });
}

void SessionTable::Load() {
  if (file_.empty()) return;
  std::ifstream in(file_);
  std::string line;
  if (!in || !std::getline(in, line) || line != kFileHeader) return;
  std::string word;
  std::string hex;
  if (!(in >> word >> hex) || word != "salt" || !ParseDigest(hex, salt_)) return;
  if (!(in >> word >> hex) || word != "password" || !ParseDigest(hex, passwordTag_)) return;
  hasPassword_ = true;
  std::int64_t expiry = 0;
  while (in >> hex >> expiry) {
    Digest digest{};
    if (ParseDigest(hex, digest)) sessions_[digest] = expiry;
  }
  DropExpired();
}

void SessionTable::Save() {
  if (file_.empty()) return;
  std::ostringstream text;
  text << kFileHeader << "\nsalt " << ToHex(salt_) << "\npassword " << ToHex(passwordTag_) << "\n";
  for (const auto& [digest, expiry] : sessions_) text << ToHex(digest) << ' ' << expiry << "\n";
  if (!ReplaceFile(file_, text.str(), 0600)) TRACE("web: cannot replace %s\n", file_.c_str());
}

}  // namespace web
