// The blocking routines every byte to and from a phone passes through: raw byte fields and
// length-prefixed text tokens (length byte, text, closing byte). Every transport failure raises
// QRVSExceptionRestart. Each routine reads the socket from its slot at every call, so a slot
// shut down by another thread makes the next call fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

constexpr std::size_t kFixedTextBuffer = 256;

// Exactly one byte, one receive call.
std::uint8_t RecvByte(platform::SocketSlot& socket);
// Sends until `length` bytes are accepted; no send call at all for a length of 0 or less.
void SendBytes(platform::SocketSlot& socket, const void* data, std::int32_t length);
void SendByte(platform::SocketSlot& socket, std::uint8_t value);
void SendLineEnd(platform::SocketSlot& socket);
// The length byte, then the text and 0x0A. A text over 255 bytes cannot be framed and is refused
// with std::length_error before anything is sent.
void SendText(platform::SocketSlot& socket, std::string_view text);
// Reads a token into a string; the closing byte's value is ignored.
void RecvText(platform::SocketSlot& socket, std::string& text);
// Reads a token into a 256-byte buffer, the bytes unchanged, followed by a zero byte at index L.
void RecvTextFixed(platform::SocketSlot& socket, char (&buffer)[kFixedTextBuffer]);
