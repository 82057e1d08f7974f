#include "link/phone_link.h"

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/link_messages.h"
#include "link/phone_id.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

constexpr std::uint32_t kLinkThreadStopWaitMs = 1000;
// How long a listener waits for the previous thread of a channel to end.
constexpr std::uint32_t kHandOverWaitMs = 2000;

}  // namespace

PhoneLink::PhoneLink(PhoneServerOwner* owner, const std::string& configuredId,
                     const LinkTimings& timings)
    : owner(owner), phoneId(NormalisePhoneId(configuredId)), timings_(timings) {}

PhoneLink::~PhoneLink() {
  // The owner stops a link before letting it go. Should it not have, the threads are still
  // ended and waited for here: nothing they use may go before them. No thread of the link holds
  // a reference to it beyond a call, and the owner's outlives the threads, so this never runs
  // on one of them.
  SignalStop();
  std::lock_guard lock(threadMutex_);
  streamThread.Join();
  cmdThread.Join();
  std::lock_guard standbyLock(standbyMutex_);
  standbyThread.Join();
}

platform::Thread& PhoneLink::ThreadOf(Channel channel) {
  return channel == Channel::Stream ? streamThread : cmdThread;
}

void PhoneLink::StartThread(Channel channel) {
  // The thread does not own the link: Stop waits for it before the link can go.
  if (channel == Channel::Stream) {
    streamThread = platform::Thread([this] { StreamingThread(); });
  } else {
    cmdThread = platform::Thread([this] { CommandThread(); });
  }
}

void PhoneLink::StartStreamingThread() {
  std::lock_guard lock(threadMutex_);
  StartThread(Channel::Stream);
}

void PhoneLink::StartCommandThread() {
  std::lock_guard lock(threadMutex_);
  StartThread(Channel::Command);
}

void PhoneLink::StartLinkThreads() {
  stopStream = false;
  stopCmd = false;
  channels.Unseal();
  StartStreamingThread();
  StartCommandThread();
}

bool PhoneLink::ThreadRunning(Channel channel) {
  std::lock_guard lock(threadMutex_);
  return ThreadOf(channel).Running();
}

bool PhoneLink::AcceptConnection(Channel channel, platform::SocketHandle socket) {
  const auto stopping = [&] { return Stopping(channel); };
  // Only this channel's listener replaces its thread handle, so waiting on it needs no lock; the
  // lock is taken for the final check and start, which Stop must not interleave with.
  platform::Thread& thread = ThreadOf(channel);
  if (!stopping() && thread.Running()) {
    channels.Of(channel).ShutdownAndClose();
    if (!thread.Join(kHandOverWaitMs)) TRACE("Previous connection still served %s\n", phoneId.c_str());
  }
  // The other channel's thread may still be ending a connection that is already closed; its last
  // HardShutdownAllSokets would close the new socket too, so it is let finish first.
  const Channel other = channel == Channel::Stream ? Channel::Command : Channel::Stream;
  const std::uint32_t start = platform::TickCount();
  while (channels.Of(other).Empty() && ThreadRunning(other) &&
         platform::TickCount() - start < kHandOverWaitMs) {
    platform::Sleep(2);
  }
  std::lock_guard lock(threadMutex_);
  if (stopping() || thread.Running()) {
    platform::SocketSlot(socket).ShutdownAndClose();
    return false;
  }
  channels.Of(channel).Adopt(socket);
  StartThread(channel);
  return true;
}

void PhoneLink::HardShutdownAllSokets() { channels.ShutdownBoth(); }

bool PhoneLink::Stopping(Channel channel) const {
  return channel == Channel::Stream ? stopStream.load() : stopCmd.load();
}

void PhoneLink::ReportMotion(int camera) {
  if (!standby.MotionCounts()) return;
  stream.SelectCamera(camera);
  standby.EndWatch();
}

void PhoneLink::DropRequest(ui::UINT message) {
  if (message == WM_MOTION_CHECK) standby.MotionCheckDone();
}

void PhoneLink::SignalStop() {
  stopStream = true;
  stopCmd = true;
  // Ends the standby polling; set before the events so a woken standby thread sees it.
  standby.EndWatch();
  // Every event a link thread may wait on, so none of them sleeps through the stop.
  relay.Release();
  standby.motionChecked.Set();
  standby.alertEvent.Set();
  stopping_.Set();
  channels.Seal();
  HardShutdownAllSokets();
}

void PhoneLink::AwaitThread(platform::Thread& thread, const char* name) {
  if (!thread.Started()) return;
  TRACE("WAIT FOR %s THREAD %s\n", name, phoneId.c_str());
  if (owner->WaitForWorker(thread, kLinkThreadStopWaitMs)) return;
  TRACE("DEADLOCK SITUATION, %s THREAD NOT STOPED %s %d\n", name, phoneId.c_str(), 0);
  // No thread is ever abandoned: the link may be freed as soon as Stop returns.
  owner->WaitForWorker(thread, platform::kInfinite);
}

void PhoneLink::Stop() {
  TRACE("STOPPING: %s\n", phoneId.c_str());
  SignalStop();
  std::lock_guard lock(threadMutex_);
  AwaitThread(streamThread, "WORKER");
  AwaitThread(cmdThread, "COMMAND");
  // The command thread has ended, so no standby starts from now on.
  std::lock_guard standbyLock(standbyMutex_);
  AwaitThread(standbyThread, "STANDBY");
}

void PhoneLink::StreamingThread() {
  TRACE("Streammer STARTED for: %s\n", phoneId.c_str());
  for (;;) {
    if (stopStream) {
      standby.EndWatch();
      TRACE("Server: job done ... exiting. %s\n", phoneId.c_str());
      return;
    }
    owner->SetLamp(kRouterLamp, LampColor::Grey);
    owner->SetLamp(kStreamingLamp, LampColor::Grey);
    try {
      const LinkSettings settings = owner->CurrentLinkSettings();
      if (!GetStreamChannel(settings)) {
        owner->SetLamp(kListeningLamp, LampColor::Green);
        TRACE("Server: job done ... exiting. %s\n", phoneId.c_str());
        return;
      }
      if (StreamConversation() == Conversation::PasswordRefused) {
        HardShutdownAllSokets();
        continue;
      }
      TRACE("Closing sockets... %s\n", phoneId.c_str());
      if (!stopStream) HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionRestart&) {
      TRACE("Server: QRVSExceptionRestart occured... restarting %s\n", phoneId.c_str());
      if (!stopStream) HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionShutDown&) {
      TRACE("Server: QRVSExceptionShutDown occured... shutting down %s\n", phoneId.c_str());
      stopStream = true;
      HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionRetry&) {
      TRACE("Server: retry... %s\n", phoneId.c_str());
      HardShutdownAllSokets();
    } catch (...) {
      TRACE("Server: Unknown exception occured... restarting %s\n", phoneId.c_str());
      HardShutdownAllSokets();
      standby.EndWatch();
    }
  }
}

void PhoneLink::CommandThread() {
  TRACE("Command STARTED for: %s\n", phoneId.c_str());
  for (;;) {
    if (stopCmd) {
      standby.EndWatch();
      TRACE("Server: job done ... exiting (cmd). %s\n", phoneId.c_str());
      return;
    }
    // In relay mode the streaming thread closes both channels; this one follows when its next
    // read fails.
    bool direct = true;
    try {
      const LinkSettings settings = owner->CurrentLinkSettings();
      direct = settings.UseRouter == 0;
      if (!GetCommandChannel(settings)) {
        TRACE("Server: job done ... exiting (cmd). %s\n", phoneId.c_str());
        return;
      }
      if (CommandConversation() == Conversation::PasswordRefused) {
        HardShutdownAllSokets();
        continue;
      }
      if (direct) HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionRestart&) {
      TRACE("Server: QRVSExceptionRestart occured... restarting (command) %s\n", phoneId.c_str());
      if (direct) HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionShutDown&) {
      TRACE("Server: QRVSExceptionShutDown occured... shutting down (command)%s\n", phoneId.c_str());
      stopCmd = true;
      if (direct) HardShutdownAllSokets();
      standby.EndWatch();
    } catch (const QRVSExceptionRetry&) {
      TRACE("Server: retry... (cmd)\n");
      platform::Sleep(500);
    } catch (...) {
      TRACE("Server: Unknown exception occured... restarting (command) %s\n", phoneId.c_str());
      if (direct) HardShutdownAllSokets();
      standby.EndWatch();
    }
  }
}

bool PhoneLink::GetStreamChannel(const LinkSettings& settings) {
  if (settings.UseRouter != 0) {
    ConnectStreamToRelay(settings);
    return true;
  }
  if (channels.m_sockStream.Empty()) return false;
  SendStreamReady(channels.m_sockStream, settings.Location);
  return true;
}

bool PhoneLink::GetCommandChannel(const LinkSettings& settings) {
  if (settings.UseRouter != 0) {
    ConnectCommandToRelay(settings);
    return true;
  }
  if (channels.m_sockCmd.Empty()) return false;
  SendText(channels.m_sockCmd, wire::kCommandReady);
  return true;
}
