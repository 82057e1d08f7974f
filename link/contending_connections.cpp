// Direct mode: a connection that names a phone ID whose channel is still served. Knowing the ID
// is not enough to cut the phone off: the new connection is greeted and must give the right
// password within its identification time-out before the conversation under way ends for it.
#include <algorithm>
#include <string>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/phone_link.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/trace.h"

bool PhoneLink::AddContender(Channel channel, platform::SocketHandle socket, std::uint32_t deadline) {
  std::lock_guard lock(contenderMutex_);
  // A stop drops the contenders under this lock after setting the flags: none is added after it.
  if (stopping_) {
    platform::SocketSlot(socket).ShutdownAndClose();
    return false;
  }
  for (auto it = contenders_.begin(); it != contenders_.end();) {
    if ((*it)->thread.Running()) {
      ++it;
      continue;
    }
    (*it)->thread.Join();
    it = contenders_.erase(it);
  }
  const auto waiting = [&](const std::unique_ptr<Contender>& c) {
    return c->channel == channel && !c->thread.StopRequested();
  };
  if (static_cast<std::size_t>(std::count_if(contenders_.begin(), contenders_.end(), waiting)) >= kMaxContenders) {
    Contender& oldest = **std::find_if(contenders_.begin(), contenders_.end(), waiting);
    TRACE("Contending connection dropped %s\n", phoneId.c_str());
    oldest.thread.RequestStop();
    oldest.socket.ShutdownAndClose();
  }
  auto contender = std::make_unique<Contender>();
  contender->channel = channel;
  contender->socket.Adopt(socket);
  Contender& started = *contender;
  contenders_.push_back(std::move(contender));
  started.thread = platform::Thread(
      [this, &started, deadline](std::stop_token stop) { ContenderThread(started, deadline, std::move(stop)); });
  return true;
}

void PhoneLink::ContenderThread(Contender& contender, std::uint32_t deadline, std::stop_token stop) {
  TRACE("Contending connection for: %s\n", phoneId.c_str());
  try {
    const LinkSettings settings = owner->CurrentLinkSettings();
    std::string attempt;
    {
      // Greeted and heard only until the identification time-out, as a silent client is.
      const auto left = static_cast<std::int32_t>(deadline - platform::TickCount());
      if (left <= 0) throw QRVSExceptionRestart();
      const platform::SocketDeadline limit(contender.socket, static_cast<std::uint32_t>(left));
      SendReadiness(contender.socket, contender.channel, settings);
      attempt = ReadPasswordAttempt(contender.socket);
    }
    if (PasswordRight(contender.socket, attempt, stop)) {
      // The channel's new thread answers "PWDOK" once the conversation under way has ended.
      TakeOver(contender.channel, contender.socket.Release());
      return;
    }
    SendText(contender.socket, wire::kPasswordRefused);
  } catch (const QRVSExceptionRestart&) {
    // Closed, silent past its time-out, or dropped: the conversation under way goes on.
  } catch (...) {
    TRACE("Server: Unknown exception occured... dropping a contending connection %s\n", phoneId.c_str());
  }
  contender.socket.ShutdownAndClose();
}

void PhoneLink::DropContenders() {
  std::lock_guard lock(contenderMutex_);
  for (const auto& contender : contenders_) {
    contender->thread.RequestStop();
    contender->socket.ShutdownAndClose();
  }
}

void PhoneLink::AwaitContenders() {
  std::lock_guard lock(contenderMutex_);
  // A contender taking a channel over waits for the channel's previous thread, which ends
  // without waiting for anyone once the stop has closed its sockets.
  for (const auto& contender : contenders_) contender->thread.Join(platform::kInfinite);
  contenders_.clear();
}
