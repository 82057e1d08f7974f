#include "web/login_guard.h"

#include <algorithm>

namespace web {

namespace {

// Addresses kept at most; beyond, the ones not locked out are forgotten first.
constexpr std::size_t kMaxAddresses = 4096;
// Failures older than this, with no lock-out running, are forgotten.
constexpr std::uint32_t kForgetAfterMs = 24 * 3600'000u;

}  // namespace

std::uint32_t LoginGuard::Remaining(const Record& record, std::uint32_t now) {
  if (record.lockMs == 0) return 0;
  const std::uint32_t elapsed = now - record.lockedAt;
  return elapsed >= record.lockMs ? 0 : record.lockMs - elapsed;
}

std::uint32_t LoginGuard::WaitBefore(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto found = records_.find(address);
  return found == records_.end() ? 0 : Remaining(found->second, clock_.TickCount());
}

void LoginGuard::Failed(const std::string& address) {
  std::lock_guard lock(mutex_);
  const std::uint32_t now = clock_.TickCount();
  if (records_.size() >= kMaxAddresses && !records_.count(address)) Prune(now);
  Record& record = records_[address];
  // A failure while locked out is not counted: the caller should not have asked.
  if (Remaining(record, now) > 0) return;
  ++record.failures;
  record.lastFailureAt = now;
  if (record.failures < kFreeFailures) return;
  record.lockMs = record.lockMs == 0 ? kFirstLockMs : std::min(record.lockMs * 2, kLongestLockMs);
  record.lockedAt = now;
}

void LoginGuard::Succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(address);
}

void LoginGuard::Prune(std::uint32_t now) {
  for (auto it = records_.begin(); it != records_.end();) {
    const bool old = now - it->second.lastFailureAt >= kForgetAfterMs;
    it = (old && Remaining(it->second, now) == 0) ? records_.erase(it) : std::next(it);
  }
  // Still full: a flood of addresses. Those not locked out go, so a lock-out is never lifted.
  for (auto it = records_.begin(); records_.size() >= kMaxAddresses && it != records_.end();) {
    it = Remaining(it->second, now) == 0 ? records_.erase(it) : std::next(it);
  }
}

}  // namespace web
