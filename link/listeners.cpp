// The direct-mode listeners: one thread per port accepts a client, reads its identification and
// hands the connection to the link of that phone ID, or refuses it with "NOTRDY".
#include <string>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

// Pause between failed attempts to create or bind a listening socket, or to accept, so a port
// held by another program does not spin a core.
constexpr std::uint32_t kListenRetryPauseMs = 200;


}  // namespace

void PhoneServer::StartListeners() {
  for (platform::SocketSlot* slot : {&m_listenStream, &m_listenCmd, &m_identStream, &m_identCmd}) {
    slot->Unseal();
  }
  m_streamListener = platform::Thread([this] { StreamListenerThread(); });
  m_cmdListener = platform::Thread([this] { CommandListenerThread(); });
}

void PhoneServer::StopListeners() {
  // Sealed first, so a socket a listener makes from now on is closed as soon as it is stored.
  // A listener reading a client's identification is ended too, not left to its time-out.
  for (platform::SocketSlot* slot : {&m_listenStream, &m_listenCmd, &m_identStream, &m_identCmd}) {
    slot->Seal();
    slot->ShutdownAndClose();
  }
  if (m_streamListener.Started() && !m_owner.WaitForWorker(m_streamListener, 10000)) {
    TRACE("Streaming listener did not stop\n");
  }
  if (m_cmdListener.Started() && !m_owner.WaitForWorker(m_cmdListener, 10000)) {
    TRACE("Command listener did not stop\n");
  }
}

void PhoneServer::StreamListenerThread() { ListenerLoop(Channel::Stream); }

void PhoneServer::CommandListenerThread() { ListenerLoop(Channel::Command); }

bool PhoneServer::OpenListeningSocket(platform::SocketSlot& slot, std::uint16_t port) {
  const std::uint32_t address = m_listenAddress();
  while (!m_serverStopped) {
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    if (socket == platform::kNoSocket) {
      platform::Sleep(kListenRetryPauseMs);
      continue;
    }
    // Bound and listening before it is stored, where StopListeners can close it.
    if (platform::Bind(socket, address, port) == 0 && platform::Listen(socket, 1) == 0) {
      slot.Adopt(socket);
      return true;
    }
    platform::SocketSlot(socket).ShutdownAndClose();
    platform::Sleep(kListenRetryPauseMs);
  }
  return false;
}

void PhoneServer::ListenerLoop(Channel channel) {
  const bool stream = channel == Channel::Stream;
  platform::SocketSlot& listening = stream ? m_listenStream : m_listenCmd;
  platform::SocketSlot& client = stream ? m_identStream : m_identCmd;
  const LinkSettings settings = m_owner.CurrentLinkSettings();
  const auto port = static_cast<std::uint16_t>(stream ? settings.ServerPort : settings.ServerCmdPort);
  if (!OpenListeningSocket(listening, port)) return;

  while (!m_serverStopped) {
    if (stream) {
      m_owner.SetLamp(kListeningLamp, LampColor::Green);
      m_owner.SetLamp(kRouterLamp, LampColor::Grey);
    }
    const platform::SocketHandle accepted = platform::Accept(listening);
    if (accepted == platform::kNoSocket) {
      if (m_serverStopped) return;
      platform::Sleep(kListenRetryPauseMs);
      continue;
    }
    if (m_serverStopped) {
      platform::SocketSlot(accepted).ShutdownAndClose();
      return;
    }
    ServeClient(channel, client, accepted);
  }
}

void PhoneServer::ServeClient(Channel channel, platform::SocketSlot& client,
                              platform::SocketHandle socket) {
  client.Adopt(socket);
  client.SetDeadline(platform::TickCount() + m_identificationTimeoutMs);
  try {
    wire::Identification identification;
    SocketSource source(client);
    wire::ReadIdentification(source, identification);
    const std::shared_ptr<PhoneLink> link = FindLink(identification.phoneId);
    if (!link) {
      SendText(client, wire::kNotReady);
      client.ShutdownAndClose();
      return;
    }
    client.ClearDeadline();
    const platform::SocketHandle identified = client.Release();
    if (identified != platform::kNoSocket) link->AcceptConnection(channel, identified);
  } catch (const QRVSExceptionRestart&) {
    client.ShutdownAndClose();
  } catch (const QRVSExceptionShutDown&) {
    client.ShutdownAndClose();
  }
}
