// The two channels of a link: the sockets its threads read and write through, which any thread
// may close to make a blocked call fail.
#pragma once

#include "platform/socket.h"

enum class Channel { Stream, Command };

struct LinkChannels {
  platform::SocketSlot& Of(Channel channel) { return channel == Channel::Stream ? m_sockStream : m_sockCmd; }
  bool BothOpen() const { return !m_sockStream.Empty() && !m_sockCmd.Empty(); }
  // Closes both channels, the command channel first; errors are traced and otherwise ignored.
  void ShutdownBoth();
  // While sealed, a socket stored in either slot is closed at once (a stop is under way).
  void Seal();
  void Unseal();

  platform::SocketSlot m_sockStream;
  platform::SocketSlot m_sockCmd;
};
