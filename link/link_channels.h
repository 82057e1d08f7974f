// The two channels of a link: the sockets its threads read and write through, which any thread
// may close to make a blocked call fail.
//
// Each socket stored joins the conversation under way; when a conversation ends, the sockets
// stored from then on belong to the next one. A thread that ends its conversation thus closes the
// connections of that conversation only, never one a listener has just handed over for the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/socket.h"

enum class Channel { Stream, Command };

// The position of a channel in per-channel arrays.
inline std::size_t ChannelIndex(Channel channel) { return channel == Channel::Stream ? 0 : 1; }

struct LinkChannels {
  platform::SocketSlot& Of(Channel channel) { return channel == Channel::Stream ? m_sockStream : m_sockCmd; }
  bool BothOpen() const { return !m_sockStream.Empty() && !m_sockCmd.Empty(); }
  // Stores a socket for `channel` (closing the one it holds); it joins the conversation under way.
  void Adopt(Channel channel, platform::SocketHandle socket);
  // Stores a new connection of the phone for `channel`, which no thread serves now. Its phone
  // may have closed the other channel just before, with the thread there yet to notice: when
  // that connection is gone, so is its conversation, and the new one starts the next rather
  // than join it.
  void AdoptArrival(Channel channel, platform::SocketHandle socket);
  // The conversation the socket last stored for `channel` joined.
  std::uint32_t ConversationOf(Channel channel) const;
  // Closes both channels, the command channel first, if `conversation` is still under way: its
  // threads then fail and end it. A conversation already over leaves the channels alone.
  void EndConversation(std::uint32_t conversation);
  // Closes both channels, whatever conversation they serve; errors are traced and otherwise
  // ignored.
  void ShutdownBoth();
  // While sealed, a socket stored in either slot is closed at once (a stop is under way).
  void Seal();
  void Unseal();

  platform::SocketSlot m_sockStream;
  platform::SocketSlot m_sockCmd;

 private:
  void CloseBoth();

  // Orders stores against ends, so a socket is never stored into a conversation that is ending.
  mutable std::mutex mutex_;
  std::uint32_t current_ = 0;
  std::array<std::uint32_t, 2> joined_{};
};
