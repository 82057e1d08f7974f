#include "bench/link/bench_phone_server.h"

#include "link/link_messages.h"
#include "platform/socket.h"

namespace bench {

namespace {

std::uint16_t WaitForPort(platform::SocketSlot& slot) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    const platform::SocketHandle fd = slot.Handle();
    if (fd != platform::kNoSocket && platform::LocalPort(fd) != 0) return platform::LocalPort(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

}  // namespace

BenchPhoneServer::BenchPhoneServer(int phones, std::int32_t maxFrameRate)
    : PhoneServer(static_cast<PhoneServerOwner&>(*this)), main_([this] { MainThread(); }) {
  settings_.UseRouter = 0;
  settings_.ServerPort = 0;
  settings_.ServerCmdPort = 0;
  settings_.MaxFrameRate = maxFrameRate;
  for (int slot = 0; slot < phones && slot < kMaxLinks; ++slot) {
    settings_.PhoneIMEI[static_cast<std::size_t>(slot)] = PhoneId(slot);
    settings_.AccessIMEI[static_cast<std::size_t>(slot)] = 1;
  }
  m_listenAddress = [] { return platform::kLoopbackAddress; };
}

BenchPhoneServer::~BenchPhoneServer() {
  StopServer();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  main_.join();
  DestroyLinks();
}

std::uint16_t BenchPhoneServer::StreamPort() { return WaitForPort(m_listenStream); }
std::uint16_t BenchPhoneServer::CommandPort() { return WaitForPort(m_listenCmd); }

bool BenchPhoneServer::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    queue_.emplace_back(message, link);
  }
  wake_.notify_one();
  return true;
}

void BenchPhoneServer::MainThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [message, link] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (message == WM_MOTION_CHECK) link->standby.MotionCheckDone();
    link.reset();
    lock.lock();
  }
}

}  // namespace bench
