#include "link/link_channels.h"

#include "link/link_socket.h"
#include "platform/trace.h"

void LinkChannels::Adopt(Channel channel, platform::SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Of(channel).Adopt(socket);
  joined_[ChannelIndex(channel)] = current_;
}

void LinkChannels::AdoptArrival(Channel channel, platform::SocketHandle socket) {
  std::lock_guard lock(mutex_);
  const Channel other = channel == Channel::Stream ? Channel::Command : Channel::Stream;
  if (!Of(other).Empty() && ConnectionGone(Of(other))) CloseBoth();
  Of(channel).Adopt(socket);
  joined_[ChannelIndex(channel)] = current_;
}

std::uint32_t LinkChannels::ConversationOf(Channel channel) const {
  std::lock_guard lock(mutex_);
  return joined_[ChannelIndex(channel)];
}

void LinkChannels::EndConversation(std::uint32_t conversation) {
  std::lock_guard lock(mutex_);
  // Every socket in the slots has joined the conversation under way: once it ends, none is left.
  if (conversation != current_) return;
  CloseBoth();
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
  ++current_;
}

void LinkChannels::Seal() {
  m_sockStream.Seal();
  m_sockCmd.Seal();
}

void LinkChannels::Unseal() {
  m_sockStream.Unseal();
  m_sockCmd.Unseal();
}
