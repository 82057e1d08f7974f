#include "link/phone_link.h"

#include <utility>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/link_messages.h"
#include "link/phone_id.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

constexpr std::uint32_t kLinkThreadStopWaitMs = 1000;
// How long a connection that takes a channel over waits for the channel's previous thread.
constexpr std::uint32_t kHandOverWaitMs = 2000;
// The command thread's pause after a failed attempt to reach the relay.
constexpr std::uint32_t kCommandRetryPauseMs = 500;

}  // namespace

PhoneLink::PhoneLink(PhoneServerOwner* owner, ServerStatus& status, const std::string& configuredId,
                     PasswordThrottle& throttle, const LinkTimings& timings)
    : owner(owner), phoneId(NormalisePhoneId(configuredId)), status_(status), throttle_(throttle), timings_(timings) {}

PhoneLink::~PhoneLink() {
  // The owner stops a link before letting it go. Should it not have, the threads are still
  // ended and waited for here: nothing they use may go before them. No thread of the link holds
  // a reference to it beyond a call, and the owner's outlives the threads, so this never runs
  // on one of them.
  SignalStop();
  AwaitContenders();
  std::lock_guard lock(threadMutex_);
  streamThread.Join();
  cmdThread.Join();
  std::lock_guard standbyLock(standbyMutex_);
  standbyThread.Join();
}

platform::Thread& PhoneLink::ThreadOf(Channel channel) {
  return channel == Channel::Stream ? streamThread : cmdThread;
}

void PhoneLink::StartThread(Channel channel, bool admitted) {
  // The thread does not own the link: Stop waits for it before the link can go.
  std::stop_source& stop = stop_[ChannelIndex(channel)];
  stop = std::stop_source();
  if (channel == Channel::Stream) {
    streamThread = platform::Thread([this, admitted, token = stop.get_token()] { StreamingThread(admitted, token); });
  } else {
    cmdThread = platform::Thread([this, admitted, token = stop.get_token()] { CommandThread(admitted, token); });
  }
}

void PhoneLink::StartStreamingThread() {
  std::lock_guard lock(threadMutex_);
  StartThread(Channel::Stream, false);
}

void PhoneLink::StartCommandThread() {
  std::lock_guard lock(threadMutex_);
  StartThread(Channel::Command, false);
}

void PhoneLink::StartLinkThreads() {
  stopping_ = false;
  channels.Unseal();
  StartStreamingThread();
  StartCommandThread();
}

bool PhoneLink::ThreadRunning(Channel channel) {
  std::lock_guard lock(threadMutex_);
  return ThreadOf(channel).Running();
}

bool PhoneLink::AcceptConnection(Channel channel, platform::SocketHandle socket, std::uint32_t deadline) {
  {
    std::lock_guard lock(threadMutex_);
    if (stopping_) {
      platform::SocketSlot(socket).ShutdownAndClose();
      return false;
    }
    if (!ThreadOf(channel).Running()) {
      channels.AdoptArrival(channel, socket);
      StartThread(channel, false);
      return true;
    }
  }
  return AddContender(channel, socket, deadline);
}

bool PhoneLink::TakeOver(Channel channel, platform::SocketHandle socket) {
  std::lock_guard lock(threadMutex_);
  platform::Thread& thread = ThreadOf(channel);
  if (!stopping_ && thread.Running()) {
    // The connection it replaces ends; the other channel's goes on with the new one.
    stop_[ChannelIndex(channel)].request_stop();
    channels.Close(channel);
    // A command thread in standby waits for the watch, not for its socket.
    if (channel == Channel::Command) standby.EndWatch();
    if (!thread.Join(kHandOverWaitMs)) TRACE("Previous connection still served %s\n", phoneId.c_str());
  }
  if (stopping_ || thread.Running()) {
    platform::SocketSlot(socket).ShutdownAndClose();
    return false;
  }
  channels.AdoptArrival(channel, socket);
  StartThread(channel, true);
  return true;
}

void PhoneLink::HardShutdownAllSokets() { channels.ShutdownBoth(); }

bool PhoneLink::Stopping(Channel channel) {
  std::lock_guard lock(threadMutex_);
  return stopping_ || stop_[ChannelIndex(channel)].stop_requested();
}

void PhoneLink::ReportMotion(int camera) {
  if (!standby.MotionCounts()) return;
  stream.SelectCamera(camera);
  standby.EndWatch();
}

void PhoneLink::SignalStop() {
  stopping_ = true;
  // Ends the standby polling; set before the events so a woken standby thread sees it.
  standby.EndWatch();
  // The events a link thread may wait on besides its stop token, so none sleeps through it.
  relay.Release();
  standby.motionChecked.Set();
  standby.alertEvent.Set();
  {
    // Under the lock: a listener may be starting a thread with a new source right now.
    std::lock_guard lock(threadMutex_);
    for (std::stop_source& stop : stop_) stop.request_stop();
  }
  channels.Seal();
  HardShutdownAllSokets();
  DropContenders();
}

void PhoneLink::AwaitThread(platform::Thread& thread, const char* name) {
  if (!thread.Started()) return;
  TRACE("WAIT FOR %s THREAD %s\n", name, phoneId.c_str());
  if (thread.Join(kLinkThreadStopWaitMs)) return;
  TRACE("DEADLOCK SITUATION, %s THREAD NOT STOPED %s %d\n", name, phoneId.c_str(), 0);
  // No thread is ever abandoned: the link may be freed as soon as Stop returns.
  thread.Join(platform::kInfinite);
}

void PhoneLink::Stop() {
  TRACE("STOPPING: %s\n", phoneId.c_str());
  SignalStop();
  // First, since a contender taking a channel over holds the thread lock for a moment.
  AwaitContenders();
  std::lock_guard lock(threadMutex_);
  AwaitThread(streamThread, "WORKER");
  AwaitThread(cmdThread, "COMMAND");
  // The command thread has ended, so no standby starts from now on.
  std::lock_guard standbyLock(standbyMutex_);
  AwaitThread(standbyThread, "STANDBY");
}

void PhoneLink::StreamingThread(bool admitted, std::stop_token stop) {
  TRACE("Streammer STARTED for: %s\n", phoneId.c_str());
  for (;;) {
    status_.SetRelayState(index, Channel::Stream, ServerStatus::RelayState::None);
    if (stop.stop_requested()) {
      standby.EndWatch();
      TRACE("Server: job done ... exiting. %s\n", phoneId.c_str());
      return;
    }
    status_.SetStreaming(index, false);
    const bool admittedNow = std::exchange(admitted, false);
    try {
      const LinkSettings settings = owner->CurrentLinkSettings();
      if (!GetChannel(Channel::Stream, settings, admittedNow, stop)) {
        TRACE("Server: job done ... exiting. %s\n", phoneId.c_str());
        return;
      }
      if (StreamConversation(admittedNow, stop) == Conversation::PasswordRefused) {
        channels.EndConversationOf(Channel::Stream);
        continue;
      }
      TRACE("Closing sockets... %s\n", phoneId.c_str());
      if (!stop.stop_requested()) channels.EndConversationOf(Channel::Stream);
      standby.EndWatch();
    } catch (const QRVSExceptionRestart&) {
      TRACE("Server: QRVSExceptionRestart occured... restarting %s\n", phoneId.c_str());
      if (!stop.stop_requested()) channels.EndConversationOf(Channel::Stream);
      standby.EndWatch();
    } catch (const QRVSExceptionShutDown&) {
      TRACE("Server: QRVSExceptionShutDown occured... shutting down %s\n", phoneId.c_str());
      // No thread replaces this one's source while it runs.
      stop_[ChannelIndex(Channel::Stream)].request_stop();
      HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionRetry&) {
      TRACE("Server: retry... %s\n", phoneId.c_str());
      HardShutdownAllSokets();
    } catch (...) {
      TRACE("Server: Unknown exception occured... restarting %s\n", phoneId.c_str());
      channels.EndConversationOf(Channel::Stream);
      standby.EndWatch();
    }
  }
}

void PhoneLink::CommandThread(bool admitted, std::stop_token stop) {
  TRACE("Command STARTED for: %s\n", phoneId.c_str());
  for (;;) {
    status_.SetRelayState(index, Channel::Command, ServerStatus::RelayState::None);
    if (stop.stop_requested()) {
      standby.EndWatch();
      TRACE("Server: job done ... exiting (cmd). %s\n", phoneId.c_str());
      return;
    }
    // In relay mode the streaming thread closes both channels; this one follows when its next
    // read fails.
    bool direct = true;
    const auto endConversation = [&] {
      if (direct) channels.EndConversationOf(Channel::Command);
    };
    const bool admittedNow = std::exchange(admitted, false);
    try {
      const LinkSettings settings = owner->CurrentLinkSettings();
      direct = settings.UseRouter == 0;
      if (!GetChannel(Channel::Command, settings, admittedNow, stop)) {
        TRACE("Server: job done ... exiting (cmd). %s\n", phoneId.c_str());
        return;
      }
      if (CommandConversation(admittedNow, stop) == Conversation::PasswordRefused) {
        channels.EndConversationOf(Channel::Command);
        continue;
      }
      endConversation();
      standby.EndWatch();
    } catch (const QRVSExceptionRestart&) {
      TRACE("Server: QRVSExceptionRestart occured... restarting (command) %s\n", phoneId.c_str());
      endConversation();
      standby.EndWatch();
    } catch (const QRVSExceptionShutDown&) {
      TRACE("Server: QRVSExceptionShutDown occured... shutting down (command)%s\n", phoneId.c_str());
      stop_[ChannelIndex(Channel::Command)].request_stop();
      endConversation();
      standby.EndWatch();
    } catch (const QRVSExceptionRetry&) {
      TRACE("Server: retry... (cmd)\n");
      platform::SystemClock::Instance().WaitFor(kCommandRetryPauseMs, stop);
    } catch (...) {
      TRACE("Server: Unknown exception occured... restarting (command) %s\n", phoneId.c_str());
      endConversation();
      standby.EndWatch();
    }
  }
}

bool PhoneLink::GetChannel(Channel channel, const LinkSettings& settings, bool admitted, std::stop_token stop) {
  if (settings.UseRouter != 0) {
    if (channel == Channel::Stream) {
      ConnectStreamToRelay(settings, stop);
    } else {
      ConnectCommandToRelay(settings);
    }
    return true;
  }
  platform::SocketSlot& socket = channels.Of(channel);
  if (socket.Empty()) return false;
  if (!admitted) SendReadiness(socket, channel, settings);
  return true;
}

void PhoneLink::SendReadiness(platform::SocketSlot& socket, Channel channel, const LinkSettings& settings) {
  if (channel == Channel::Stream) {
    SendStreamReady(socket, settings.Location);
  } else {
    SendText(socket, wire::kCommandReady);
  }
}
