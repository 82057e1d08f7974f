// Relay mode: each link thread connects out to the relay and signs on with the link's phone ID;
// the relay joins the connection with the phone's. The streaming side opens the connect gate as
// soon as its connection stands, and the command side connects only through it, to the same
// relay address.
#include <utility>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/link_socket.h"
#include "link/phone_link.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

constexpr int kCommandSocketBuffer = 64;

// A new streaming socket in the slot. A TCP socket whose connection attempt failed cannot be
// connected again here, so each attempt gets a fresh one.
void NewStreamSocket(LinkChannels& channels, const LinkTimings& timings) {
  const platform::SocketHandle socket = platform::CreateTcpSocket();
  if (socket == platform::kNoSocket) throw QRVSExceptionRetry();
  PrepareRelaySocket(socket, timings.sendTimeoutMs);
  channels.Adopt(Channel::Stream, socket);
}

// The "Connecting..." window during one attempt of a link to reach the relay, when the attempt
// shows it: hidden however the attempt ends.
class ConnectingWindow {
 public:
  ConnectingWindow(ServerStatus& status, int link, bool shown) : status_(status), link_(link), shown_(shown) {
    if (shown_) status_.ShowConnecting(link_, 40);
  }
  ~ConnectingWindow() {
    if (shown_) status_.HideConnecting(link_);
  }
  ConnectingWindow(const ConnectingWindow&) = delete;
  ConnectingWindow& operator=(const ConnectingWindow&) = delete;

  void Move(int position) {
    if (shown_) status_.MoveConnecting(link_, position);
  }

 private:
  ServerStatus& status_;
  int link_;
  bool shown_;
};

}  // namespace

void PhoneLink::SendRelaySignOn(platform::SocketSlot& socket, const LinkSettings& settings) {
  wire::RelaySignOn signOn;
  signOn.phoneId = phoneId;
  signOn.site = settings.Location;
  std::uint8_t bytes[wire::kRelaySignOnBytes];
  wire::Writer out(bytes);
  wire::WriteRelaySignOn(out, signOn);
  SendWritten(socket, out);
}

void PhoneLink::ConnectStreamToRelay(const LinkSettings& settings, std::stop_token stop) {
  // A relay that ended the last connection before it proved itself is not hammered.
  const std::uint32_t pause = relayBackoff_.PauseBeforeNext(timings_.clock->TickCount());
  if (pause != 0 && timings_.clock->WaitFor(pause, stop)) {
    throw QRVSExceptionRetry();
  }
  NewStreamSocket(channels, timings_);
  std::uint32_t reached = settings.RouterPrimeIP;
  {
    ConnectingWindow window(status_, index, std::exchange(showConnecting_, false));
    const auto port = static_cast<std::uint16_t>(settings.ServerPort);
    const int timeout = static_cast<int>(timings_.relayConnectMs);
    if (platform::Connect(channels.m_sockStream, settings.RouterPrimeIP, port, timeout) != 0) {
      window.Move(80);
      NewStreamSocket(channels, timings_);
      if (platform::Connect(channels.m_sockStream, settings.RouterSecondIP, port, timeout) != 0) {
        for (int position = 0; position < 100; position += 10) {
          window.Move(position);
          platform::Sleep(50);
        }
        throw QRVSExceptionRetry();
      }
      reached = settings.RouterSecondIP;
    }
    window.Move(100);
  }
  showConnecting_ = true;
  relayBackoff_.Connected();
  status_.SetRelayState(index, Channel::Stream, ServerStatus::RelayState::Connected);
  relay.Open(reached);
  // The answer may come only when the phone arrives: it is waited for without a time-out, and
  // keepalive finds a relay that has gone.
  std::uint8_t answer = 0;
  try {
    SendRelaySignOn(channels.m_sockStream, settings);
    if (stop.stop_requested()) throw QRVSExceptionShutDown();
    answer = RecvByte(channels.m_sockStream);
  } catch (const QRVSExceptionRestart&) {
    throw QRVSExceptionRetry();
  }
  if (!wire::StreamSignOnAccepted(answer)) throw QRVSExceptionShutDown();
  relayBackoff_.SignedOn(timings_.clock->TickCount());
  status_.SetRelayState(index, Channel::Stream, ServerStatus::RelayState::SignedOn);
}

void PhoneLink::ConnectCommandToRelay(const LinkSettings& settings) {
  // The previous conversation's socket is closed before a new one is made.
  channels.m_sockCmd.ShutdownAndClose();
  const platform::SocketHandle socket = platform::CreateTcpSocket();
  if (socket == platform::kNoSocket) throw QRVSExceptionRetry();
  PrepareRelaySocket(socket, timings_.sendTimeoutMs);
  platform::SetSendBufferSize(socket, kCommandSocketBuffer);
  platform::SetReceiveBufferSize(socket, kCommandSocketBuffer);
  channels.Adopt(Channel::Command, socket);

  if (!relay.WaitOpen(timings_.connectGateWaitMs)) {
    // Closing the streaming channel makes the streaming thread reconnect and open the gate.
    HardShutdownAllSokets();
    if (!relay.WaitOpen(timings_.connectGateWaitMs)) throw QRVSExceptionRetry();
  }
  const auto port = static_cast<std::uint16_t>(settings.ServerCmdPort);
  if (platform::Connect(channels.m_sockCmd, relay.relayAddress, port,
                       static_cast<int>(timings_.relayConnectMs)) != 0) {
    channels.m_sockCmd.ShutdownAndClose();
    throw QRVSExceptionRetry();
  }
  relay.Close();
  status_.SetRelayState(index, Channel::Command, ServerStatus::RelayState::Connected);
  SendRelaySignOn(channels.m_sockCmd, settings);
  if (!wire::CommandSignOnAccepted(RecvByte(channels.m_sockCmd))) throw QRVSExceptionShutDown();
  status_.SetRelayState(index, Channel::Command, ServerStatus::RelayState::SignedOn);
  TRACE("Command channel signed on %s\n", phoneId.c_str());
}
