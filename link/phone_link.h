// One client identity of the access list: its streaming and command channels, the thread that
// serves each, the events that hand work between threads, and the buffers frames are sent from.
// The streaming thread encodes the frames itself, from the cameras' FrameStores.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/frame_pace.h"
#include "link/link_channels.h"
#include "link/link_settings.h"
#include "link/relay_backoff.h"
#include "link/relay_pairing.h"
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
  // A relay that closes before it answers the sign-on is reconnected to after a pause that
  // doubles from the first to the ceiling.
  std::uint32_t relayRetryPauseMs = 500;
  std::uint32_t relayRetryPauseCeilingMs = 8000;
  // A send that can hand nothing over, or data left unacknowledged, this long ends a conversation.
  std::uint32_t sendTimeoutMs = 20000;
  // The clock the pace between frames and the pause before a relay is tried again are measured
  // and waited on; tests hand in a virtual one.
  platform::Clock* clock = &platform::SystemClock::Instance();
};

class PhoneLink : public std::enable_shared_from_this<PhoneLink> {
 public:
  PhoneLink(PhoneServerOwner* owner, const std::string& configuredId, const LinkTimings& timings = {});
  ~PhoneLink();
  PhoneLink(const PhoneLink&) = delete;
  PhoneLink& operator=(const PhoneLink&) = delete;

  void StartStreamingThread();
  void StartCommandThread();
  // Relay mode: clears the stop flags and starts both threads.
  void StartLinkThreads();
  // Starts the standby thread unless one runs.
  void StartStandby();
  // Closes both channels; safe from any thread.
  void HardShutdownAllSokets();
  // Ends the link's threads: sets the stop flags and every event a thread may wait on, closes
  // the channels, and waits for the streaming, command and standby threads to end (a trace
  // marks each that takes more than 1000 ms). Afterwards no thread of the link runs.
  void Stop();

  // Direct mode: takes a connection a listener identified for this link. A channel still served
  // has its old connection ended first; if its thread does not end in time, or the link is
  // stopping, the new connection is closed instead. True when a thread now serves it.
  bool AcceptConnection(Channel channel, platform::SocketHandle socket);

  bool ThreadRunning(Channel channel);
  bool StandbyRunning();

  // Motion seen on `camera` by a standby's check: the camera is selected and the watch ends,
  // unless the check only renewed the cameras' references.
  void ReportMotion(int camera);
  // A request for this link that will not be served (the link was replaced): the thread that
  // waits for its answer is released, nothing else is done.
  void DropRequest(ui::UINT message);
  // Whether the thread of `channel` has been told to end.
  bool Stopping(Channel channel) const;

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

  void StreamingThread();
  void CommandThread();
  void StandbyThread();
  // The channel's socket for this cycle: in direct mode the listener's, greeted with the
  // readiness reply; in relay mode a new connection to the relay, signed on.
  bool GetStreamChannel(const LinkSettings& settings);
  bool GetCommandChannel(const LinkSettings& settings);
  void ConnectStreamToRelay(const LinkSettings& settings);
  void ConnectCommandToRelay(const LinkSettings& settings);
  void SendRelaySignOn(platform::SocketSlot& socket, const LinkSettings& settings);
  // True when the phone presents the server password.
  bool PasswordAccepted(platform::SocketSlot& socket);
  Conversation StreamConversation();
  // False when the phone asks for pictures the codec cannot serve.
  bool ReadStreamParams();
  void SendReferenceFrames();
  void EncodeReferenceFrame(int slot);
  void FrameLoop();
  // The next following frame of each camera the phone watches, encoded into the link's buffers;
  // the cameras are asked for pictures every `intervalMs`.
  void EncodeFollowingFrames(std::uint32_t intervalMs);
  void SendFrameRecords();
  void SendFrameRecord(int slot, std::uint32_t interval);
  Conversation CommandConversation();
  void CommandLoop();
  void Standby();
  // Posts a motion check and waits for it; false when the main window takes no more requests.
  bool CheckMotionOnce();
  void StartThread(Channel channel);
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
  const LinkTimings timings_;
  std::atomic<bool> stopStream{false};
  std::atomic<bool> stopCmd{false};
  // Set by Stop: ends the pause between frames, and a wait for a camera's first picture, at once.
  platform::ManualResetEvent stopping_;

  // Relay connection state of the streaming thread.
  RelayBackoff relayBackoff_{timings_.relayRetryPauseMs, timings_.relayRetryPauseCeilingMs};
};
