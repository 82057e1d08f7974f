// The blocking routines every byte to and from a phone passes through: raw byte fields and
// length-prefixed text tokens (length byte, text, closing byte), laid out by the wire codec.
// Every transport failure raises QRVSExceptionRestart. Each routine reads the socket from its
// slot at every call, so a slot shut down by another thread makes the next call fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/wire_codec.h"
#include "platform/socket.h"

constexpr std::size_t kFixedTextBuffer = wire::kFixedTextBuffer;

// The wire codec's readers over a socket: each read takes exactly the bytes asked for, so
// nothing beyond the message is consumed. A closed or failed connection raises
// QRVSExceptionRestart.
class SocketSource final : public wire::Source {
 public:
  explicit SocketSource(platform::SocketSlot& socket) : socket_(socket) {}
  bool Read(void* out, std::size_t count) override;

 private:
  platform::SocketSlot& socket_;
};

// Exactly one byte, one receive call.
std::uint8_t RecvByte(platform::SocketSlot& socket);
// Sends until `length` bytes are accepted; no send call at all for a length of 0 or less.
void SendBytes(platform::SocketSlot& socket, const void* data, std::int32_t length);
void SendByte(platform::SocketSlot& socket, std::uint8_t value);
void SendLineEnd(platform::SocketSlot& socket);
// What a codec writer holds, in one send. A writer that failed (a message that did not fit its
// buffer) is refused with std::length_error before anything is sent.
void SendWritten(platform::SocketSlot& socket, const wire::Writer& message);
// A text token in one send. A text over 255 bytes cannot be framed and is refused with
// std::length_error before anything is sent.
void SendText(platform::SocketSlot& socket, std::string_view text);
// The streaming channel's readiness reply, "RSSRDY", 0x01 and the site name, in one send.
void SendStreamReady(platform::SocketSlot& socket, std::string_view site);
// Reads a token into a string; the closing byte's value is ignored.
void RecvText(platform::SocketSlot& socket, std::string& text);
// Reads a token into a 256-byte buffer, the bytes unchanged, followed by zero bytes from index L.
void RecvTextFixed(platform::SocketSlot& socket, char (&buffer)[kFixedTextBuffer]);
