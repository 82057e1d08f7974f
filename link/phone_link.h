// One client identity of the access list: its streaming and command channels, the thread that
// serves each, the events that hand work between threads, and the buffers frames are sent from.
// The streaming thread encodes the frames itself, from the cameras' FrameStores.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "link/frame_pace.h"
#include "link/link_channels.h"
#include "link/link_settings.h"
#include "link/password_throttle.h"
#include "link/relay_backoff.h"
#include "link/relay_pairing.h"
#include "link/server_status.h"
#include "link/standby_state.h"
#include "link/stream_state.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/threading.h"
#include "ui/window_messages.h"

class PhoneServerOwner;

struct LinkTimings {
  std::uint32_t keepAliveMs = 60000;       // "KEEPAL" interval in standby
  std::uint32_t connectGateWaitMs = 30000;  // each of the command thread's waits for the gate
  std::uint32_t relayConnectMs = 10000;     // one connection attempt to a relay
  // A relay that ends a connection before it has proved itself is reconnected to after a pause
  // that doubles from the first to the ceiling; a connection proves it by staying signed on
  // this long (or by carrying a phone's conversation).
  std::uint32_t relayRetryPauseMs = 500;
  std::uint32_t relayRetryPauseCeilingMs = 8000;
  std::uint32_t relaySteadyMs = 10000;
  // A send that can hand nothing over, or data left unacknowledged, this long ends a conversation.
  std::uint32_t sendTimeoutMs = 20000;
  // The clock the pace between frames and the pause before a relay is tried again are measured
  // and waited on; tests hand in a virtual one.
  platform::Clock* clock = &platform::SystemClock::Instance();
};

class PhoneLink : public std::enable_shared_from_this<PhoneLink> {
 public:
  // `throttle` slows password guessing across the server's links, and the link reports its
  // connections to the relay to `status`; both outlive the link.
  PhoneLink(PhoneServerOwner* owner, ServerStatus& status, const std::string& configuredId,
            PasswordThrottle& throttle, const LinkTimings& timings = {});
  ~PhoneLink();
  PhoneLink(const PhoneLink&) = delete;
  PhoneLink& operator=(const PhoneLink&) = delete;

  void StartStreamingThread();
  void StartCommandThread();
  // Relay mode: clears the stop flags and starts both threads.
  void StartLinkThreads();
  // Starts the standby thread unless one runs; it ends early on `stop`, the command thread's.
  void StartStandby(std::stop_token stop);
  // Closes both channels; safe from any thread.
  void HardShutdownAllSokets();
  // Ends the link's threads: sets the stop flags and every event a thread may wait on, closes
  // the channels and drops the contending connections, and waits for the streaming, command,
  // standby and contenders' threads to end (a trace marks each that takes more than 1000 ms).
  // Afterwards no thread of the link runs.
  void Stop();

  // Direct mode: takes a connection a listener identified for this link, whose identification
  // time-out ends at tick `deadline`. A free channel serves it at once. For a channel still
  // served it contends: it is greeted, and only a right password given before the deadline ends
  // the conversation under way and has the channel serve the new connection; a wrong one is
  // refused, and the conversation under way goes on. Each channel keeps at most
  // kMaxContenders such connections, dropping the oldest for a new one. False when the link is
  // stopping and the connection was closed.
  bool AcceptConnection(Channel channel, platform::SocketHandle socket, std::uint32_t deadline);
  static constexpr std::size_t kMaxContenders = 4;

  bool ThreadRunning(Channel channel);
  bool StandbyRunning();

  // Motion seen on `camera` by a standby's check: the camera is selected and the watch ends,
  // unless the check only renewed the cameras' references.
  void ReportMotion(int camera);
  // Whether the thread of `channel` has been told to end (the link stops, or the relay refused
  // it).
  bool Stopping(Channel channel);

  PhoneServerOwner* owner;
  const std::string phoneId;
  std::int32_t index = -1;

  LinkChannels channels;
  StreamState stream;
  FramePace pace;
  StandbyState standby;
  RelayPairing relay;

 private:
  enum class Conversation { Ended, PasswordRefused };
  // A connection for a channel already served, proving the password before it takes over.
  // Dropped by a stop of its thread, which gives up the password check's wait.
  struct Contender {
    Channel channel;
    platform::SocketSlot socket;
    platform::Thread thread;
  };

  // `admitted`: the first connection is one that has given the password as a contender. `stop`:
  // the channel's, from stop_.
  void StreamingThread(bool admitted, std::stop_token stop);
  void CommandThread(bool admitted, std::stop_token stop);
  void StandbyThread(std::stop_token stop);
  // The channel's socket for this cycle: in direct mode the listener's, greeted with the
  // readiness reply unless admitted; in relay mode a new connection to the relay, signed on.
  bool GetChannel(Channel channel, const LinkSettings& settings, bool admitted, std::stop_token stop);
  void SendReadiness(platform::SocketSlot& socket, Channel channel, const LinkSettings& settings);
  void ConnectStreamToRelay(const LinkSettings& settings, std::stop_token stop);
  void ConnectCommandToRelay(const LinkSettings& settings);
  void SendRelaySignOn(platform::SocketSlot& socket, const LinkSettings& settings);
  // True when the phone presents the server password (an admitted one has already): "PWDOK";
  // otherwise "NOPWD".
  bool PasswordAccepted(Channel channel, bool admitted, std::stop_token stop);
  // The attempt that follows any number of "KPAL".
  static std::string ReadPasswordAttempt(platform::SocketSlot& socket);
  // Whether `attempt`, read from `socket`, is the server password, checked once its source's
  // turn has come (PasswordThrottle). A wait given up through `stop` ends the connection.
  bool PasswordRight(platform::SocketSlot& socket, const std::string& attempt, std::stop_token stop);
  Conversation StreamConversation(bool admitted, std::stop_token stop);
  // False when the phone asks for pictures the codec cannot serve.
  bool ReadStreamParams();
  void SendReferenceFrames(std::stop_token stop);
  void EncodeReferenceFrame(int slot, std::stop_token stop);
  void FrameLoop(std::stop_token stop);
  // The next following frame of each camera the phone watches, encoded into the link's buffers;
  // the cameras are asked for pictures every `intervalMs`.
  void EncodeFollowingFrames(std::uint32_t intervalMs);
  void SendFrameRecords();
  void SendFrameRecord(int slot, std::uint32_t interval);
  Conversation CommandConversation(bool admitted, std::stop_token stop);
  void CommandLoop(std::stop_token stop);
  void Standby(std::stop_token stop);
  // Posts a motion check and waits for it; false when the main window takes no more requests.
  bool CheckMotionOnce();
  // With threadMutex_ held.
  void StartThread(Channel channel, bool admitted);
  // A contender's thread: greets, reads the password before the deadline, checks it, and takes
  // the channel over when it is right.
  void ContenderThread(Contender& contender, std::uint32_t deadline, std::stop_token stop);
  bool AddContender(Channel channel, platform::SocketHandle socket, std::uint32_t deadline);
  // Ends the conversation the channel serves, waits for its thread, and has the channel serve
  // `socket`, whose password is right. False when the link is stopping or the thread stays.
  bool TakeOver(Channel channel, platform::SocketHandle socket);
  void DropContenders();
  void AwaitContenders();
  // Everything Stop does but the waiting.
  void SignalStop();
  void AwaitThread(platform::Thread& thread, const char* name);
  platform::Thread& ThreadOf(Channel channel);

  // Guards the thread handles: listeners start threads while the main thread may stop the link.
  std::mutex threadMutex_;
  platform::Thread streamThread;
  platform::Thread cmdThread;
  // Started by the command thread; Stop waits for it after the command thread.
  std::mutex standbyMutex_;
  platform::Thread standbyThread;
  ServerStatus& status_;
  PasswordThrottle& throttle_;
  const LinkTimings timings_;
  // Per channel: its thread is to end (a stop of the link, a contender that gave the password and
  // takes the channel over, or a refusal by the relay). The thread waits on the source's token,
  // so a stop ends the pause between frames, the relay's retry pause, the wait for a first
  // picture and a password check's wait at once. Each thread starts with a new source, made
  // under threadMutex_ while no thread serves the channel.
  std::array<std::stop_source, 2> stop_;
  // Stop was called and StartLinkThreads has not run since: no thread starts, no connection is
  // taken.
  std::atomic<bool> stopping_{false};
  // Guards the contenders; held while they are added, dropped or waited for.
  std::mutex contenderMutex_;
  std::list<std::unique_ptr<Contender>> contenders_;

  // Whether the streaming thread's next attempt to reach the relay shows the "Connecting..."
  // window: the first one, and the first after a connection stood. After an attempt that
  // reached neither relay address the window stays hidden and the Router lamp grey while the
  // thread keeps trying.
  bool showConnecting_ = true;
  // Relay connection state of the streaming thread; the command thread marks a conversation.
  RelayBackoff relayBackoff_{timings_.relayRetryPauseMs, timings_.relayRetryPauseCeilingMs,
                             timings_.relaySteadyMs};
};
