// The two channels of a link: the sockets its threads read and write through, which any thread
// may close to make a blocked call fail.
//
// While a thread serves a channel, nothing else is stored into that channel's slot, so a slot
// that still holds a socket holds its thread's. A thread ending its conversation closes both
// channels only while its own connection is still there: once another thread or a new connection
// of the phone has closed it, the other channel may already serve the next conversation.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/socket.h"

enum class Channel { Stream, Command };

// The position of a channel in per-channel arrays.
inline std::size_t ChannelIndex(Channel channel) { return channel == Channel::Stream ? 0 : 1; }

struct LinkChannels {
  platform::SocketSlot& Of(Channel channel) { return channel == Channel::Stream ? m_sockStream : m_sockCmd; }
  bool BothOpen() const { return !m_sockStream.Empty() && !m_sockCmd.Empty(); }
  // Stores a socket for `channel`, closing the one it holds.
  void Adopt(Channel channel, platform::SocketHandle socket);
  // Stores a new connection of the phone for `channel`, which no thread serves now. Its phone
  // may have closed the other channel just before, with the thread there yet to notice: when
  // that connection is gone, it is closed first, so that its thread's end leaves the new one be.
  void AdoptArrival(Channel channel, platform::SocketHandle socket);
  // The conversation of `channel`'s thread is over: both channels are closed, the command
  // channel first, if its connection is still there; otherwise nothing is.
  void EndConversationOf(Channel channel);
  // Closes `channel` alone: a new connection of the phone replaces it, and the other channel
  // goes on.
  void Close(Channel channel);
  // Closes both channels, whatever they serve; errors are traced and otherwise ignored.
  void ShutdownBoth();
  // While sealed, a socket stored in either slot is closed at once (a stop is under way).
  void Seal();
  void Unseal();

  platform::SocketSlot m_sockStream;
  platform::SocketSlot m_sockCmd;

 private:
  void CloseBoth();

  // Orders the stores and closes of both slots, so a store never slips between a thread's look
  // at its own slot and its closing of the other.
  std::mutex mutex_;
};
