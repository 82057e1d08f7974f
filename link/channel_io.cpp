#include "link/channel_io.h"

#include <stdexcept>

#include "link/link_exceptions.h"

std::uint8_t RecvByte(platform::SocketSlot& socket) {
  std::uint8_t byte = 0;
  if (platform::Receive(socket, &byte, 1) != 1) throw QRVSExceptionRestart();
  return byte;
}

void SendBytes(platform::SocketSlot& socket, const void* data, std::int32_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::int32_t sent = 0;
  while (sent < length) {
    const ssize_t n = platform::Send(socket, bytes + sent, static_cast<std::size_t>(length - sent));
    if (n <= 0) throw QRVSExceptionRestart();
    sent += static_cast<std::int32_t>(n);
  }
}

void SendByte(platform::SocketSlot& socket, std::uint8_t value) { SendBytes(socket, &value, 1); }

void SendLineEnd(platform::SocketSlot& socket) { SendByte(socket, 0x0A); }

void SendText(platform::SocketSlot& socket, std::string_view text) {
  if (text.size() > 255) throw std::length_error("text token longer than 255 bytes");
  // Text and closing byte go out in one send, after the length byte; no heap buffer needed.
  std::uint8_t body[256];
  text.copy(reinterpret_cast<char*>(body), text.size());
  body[text.size()] = 0x0A;
  SendByte(socket, static_cast<std::uint8_t>(text.size()));
  SendBytes(socket, body, static_cast<std::int32_t>(text.size() + 1));
}

void RecvText(platform::SocketSlot& socket, std::string& text) {
  text.clear();
  const std::uint8_t length = RecvByte(socket);
  for (std::uint8_t i = 0; i < length; ++i) text.push_back(static_cast<char>(RecvByte(socket)));
  RecvByte(socket);
}

void RecvTextFixed(platform::SocketSlot& socket, char (&buffer)[kFixedTextBuffer]) {
  const std::uint8_t length = RecvByte(socket);
  for (std::uint8_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(RecvByte(socket));
  RecvByte(socket);
  buffer[length] = '\0';
}
