#include "link/link_channels.h"

#include "link/link_socket.h"
#include "platform/trace.h"

void LinkChannels::Adopt(Channel channel, platform::SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Of(channel).Adopt(socket);
}

void LinkChannels::AdoptArrival(Channel channel, platform::SocketHandle socket) {
  std::lock_guard lock(mutex_);
  platform::SocketSlot& other = Of(channel == Channel::Stream ? Channel::Command : Channel::Stream);
  if (!other.Empty() && ConnectionGone(other)) CloseBoth();
  Of(channel).Adopt(socket);
}

void LinkChannels::EndConversationOf(Channel channel) {
  std::lock_guard lock(mutex_);
  if (!Of(channel).Empty()) CloseBoth();
}

void LinkChannels::Close(Channel channel) {
  std::lock_guard lock(mutex_);
  Of(channel).ShutdownAndClose();
}

void LinkChannels::ShutdownBoth() {
  std::lock_guard lock(mutex_);
  CloseBoth();
}

void LinkChannels::CloseBoth() {
  TRACE("HardShutdownAllSokets\n");
  const auto cmd = m_sockCmd.ShutdownAndClose();
  if (cmd.shutdownError != 0) TRACE("ERROR SHUTTINGDOWN m_sockCmd SOCKETS! %d\n", cmd.shutdownError);
  if (cmd.closeError != 0) TRACE("ERROR CLOSING m_sockCmd SOCKETS! %d\n", cmd.closeError);
  const auto stream = m_sockStream.ShutdownAndClose();
  if (stream.shutdownError != 0) {
    TRACE("ERROR SHUTTINGDOWN m_sockStream SOCKETS! %d\n", stream.shutdownError);
  }
  if (stream.closeError != 0) TRACE("ERROR CLOSING m_sockStream SOCKETS! %d\n", stream.closeError);
}

void LinkChannels::Seal() {
  m_sockStream.Seal();
  m_sockCmd.Seal();
}

void LinkChannels::Unseal() {
  m_sockStream.Unseal();
  m_sockCmd.Unseal();
}
