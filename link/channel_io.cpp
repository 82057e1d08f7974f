#include "link/channel_io.h"

#include <stdexcept>

#include "link/link_exceptions.h"

bool SocketSource::Read(void* out, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = platform::Receive(socket_, bytes + got, count - got);
    if (n <= 0) throw QRVSExceptionRestart();
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint8_t RecvByte(platform::SocketSlot& socket) {
  std::uint8_t byte = 0;
  SocketSource(socket).Read(&byte, 1);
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

void SendLineEnd(platform::SocketSlot& socket) { SendByte(socket, wire::kLineEnd); }

void SendWritten(platform::SocketSlot& socket, const wire::Writer& message) {
  if (!message.Ok()) throw std::length_error("message larger than its buffer");
  const auto bytes = message.Written();
  SendBytes(socket, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void SendText(platform::SocketSlot& socket, std::string_view text) {
  if (text.size() > wire::kMaxTextBytes) throw std::length_error("text token longer than 255 bytes");
  std::uint8_t token[wire::kTokenBytes];
  wire::Writer out(token);
  out.Text(text);
  SendWritten(socket, out);
}

void SendStreamReady(platform::SocketSlot& socket, std::string_view site) {
  std::uint8_t reply[wire::kStreamReadyBytes];
  wire::Writer out(reply);
  wire::WriteStreamReady(out, site);
  SendWritten(socket, out);
}

void RecvText(platform::SocketSlot& socket, std::string& text) {
  SocketSource source(socket);
  wire::ReadText(source, text);
}

void RecvTextFixed(platform::SocketSlot& socket, char (&buffer)[kFixedTextBuffer]) {
  SocketSource source(socket);
  wire::ReadTextFixed(source, buffer);
}
