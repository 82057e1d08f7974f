// The direct-mode listeners: one thread per port accepts clients, reads their identifications
// side by side and hands each connection to the link of its phone ID, or refuses it with "NOTRDY".
#include <cerrno>
#include <cstring>
#include <string>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/link_socket.h"
#include "link/pending_identifications.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/trace.h"

namespace {

// Pause between failed attempts to create or bind a listening socket, or to accept, so a port
// held by another program does not spin a core.
constexpr std::uint32_t kListenRetryPauseMs = 200;

}  // namespace

void PhoneServer::StartListeners() {
  for (platform::SocketSlot* slot : {&m_listenStream, &m_listenCmd}) slot->Unseal();
  m_streamListener = platform::Thread([this](std::stop_token stop) { StreamListenerThread(std::move(stop)); });
  m_cmdListener = platform::Thread([this](std::stop_token stop) { CommandListenerThread(std::move(stop)); });
}

void PhoneServer::StopListeners() {
  // The stop ends a listener's pause between attempts to open its port. The slots are sealed
  // first, so a socket a listener makes from now on is closed as soon as it is stored; closing
  // the listening socket wakes a listener in accept or waiting for identifications.
  m_streamListener.RequestStop();
  m_cmdListener.RequestStop();
  for (platform::SocketSlot* slot : {&m_listenStream, &m_listenCmd}) {
    slot->Seal();
    slot->ShutdownAndClose();
  }
  if (m_streamListener.Started() && !m_streamListener.Join(10000)) {
    TRACE("Streaming listener did not stop\n");
  }
  if (m_cmdListener.Started() && !m_cmdListener.Join(10000)) {
    TRACE("Command listener did not stop\n");
  }
}

void PhoneServer::StreamListenerThread(std::stop_token stop) { ListenerLoop(Channel::Stream, stop); }

void PhoneServer::CommandListenerThread(std::stop_token stop) { ListenerLoop(Channel::Command, stop); }

bool PhoneServer::PauseBeforeRetry(std::stop_token stop) {
  m_linkTimings.clock->WaitFor(kListenRetryPauseMs, stop);
  return !m_serverStopped;
}

bool PhoneServer::OpenListeningSocket(platform::SocketSlot& slot, std::uint16_t port, std::stop_token stop) {
  const std::uint32_t address = m_listenAddress();
  bool reported = false;
  while (!m_serverStopped) {
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    int error = socket == platform::kNoSocket ? errno : 0;
    if (error == 0) {
      // Bound and listening before it is stored, where StopListeners can close it. The system
      // queues as many connections as the listener reads at once: with a shorter queue, clients
      // arriving together have their handshakes dropped and each waits a second for its retry.
      const int backlog = static_cast<int>(PendingIdentifications::kCapacity);
      error = platform::Bind(socket, address, port);
      if (error == 0) error = platform::Listen(socket, backlog);
      if (error == 0) {
        slot.Adopt(socket);
        return true;
      }
      platform::SocketSlot(socket).ShutdownAndClose();
    }
    // Said once: the listener keeps trying, and serves as soon as the port is free.
    if (!reported) ServerMessageBox("Can not listen on port %d: %s", port, std::strerror(error));
    reported = true;
    PauseBeforeRetry(stop);
  }
  return false;
}

void PhoneServer::ListenerLoop(Channel channel, std::stop_token stop) {
  const bool stream = channel == Channel::Stream;
  platform::SocketSlot& listening = stream ? m_listenStream : m_listenCmd;
  const LinkSettings settings = m_owner.CurrentLinkSettings();
  const auto port = static_cast<std::uint16_t>(stream ? settings.ServerPort : settings.ServerCmdPort);
  if (!OpenListeningSocket(listening, port, stop)) return;
  // Until the server stops, which shows that nothing listens any more.
  m_status.SetListening(channel, true);

  PendingIdentifications pending(m_identificationTimeoutMs);
  while (!m_serverStopped) {
    bool acceptReady = false;
    const std::vector<PendingIdentifications::Identified> identified = pending.Wait(listening, acceptReady);
    if (m_serverStopped) {
      for (const auto& client : identified) platform::SocketSlot(client.socket).ShutdownAndClose();
      return;
    }
    for (const auto& client : identified) ServeClient(channel, client);
    if (!acceptReady) continue;
    const platform::SocketHandle accepted = platform::Accept(listening);
    if (accepted == platform::kNoSocket) {
      if (!PauseBeforeRetry(stop)) return;
      continue;
    }
    PrepareLinkSocket(accepted, m_linkTimings.sendTimeoutMs);
    pending.Add(accepted);
  }
}

void PhoneServer::ServeClient(Channel channel, const PendingIdentifications::Identified& identified) {
  const std::shared_ptr<PhoneLink> link = FindLink(identified.phoneId);
  if (link) {
    link->AcceptConnection(channel, identified.socket, identified.deadline);
    return;
  }
  platform::SocketSlot client(identified.socket);
  try {
    SendText(client, wire::kNotReady);
  } catch (const QRVSExceptionRestart&) {
    // The client left first; it is refused all the same.
  }
  client.ShutdownAndClose();
}
