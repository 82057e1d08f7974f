// One TCP connection of the phone: connect with a time-out, whole sends, and reads served from a
// buffer of its own. The phone is free to read ahead, unlike the server's listeners.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/wire_codec.h"

namespace phone {

class PhoneSocket {
 public:
  PhoneSocket() = default;
  ~PhoneSocket();
  PhoneSocket(const PhoneSocket&) = delete;
  PhoneSocket& operator=(const PhoneSocket&) = delete;

  // Resolves `host` (IPv4 only) and connects within `timeoutMs`. On failure `error` says why.
  bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string& error);
  void Close();
  int Descriptor() const { return fd_; }

  bool SendAll(const void* data, std::size_t count);
  bool SendAll(std::string_view bytes) { return SendAll(bytes.data(), bytes.size()); }
  // What a codec writer holds, in one send; false when the writer failed.
  bool SendWritten(const wire::Writer& message);
  // A text token: length byte, the text, 0x0A. Texts over 255 bytes cannot be framed.
  bool SendToken(std::string_view text);

  // Exactly `count` bytes within `timeoutMs`; false when the peer closes or the time passes.
  bool ReadExactly(void* out, std::size_t count, int timeoutMs);
  // A text token; the closing byte is read and its value ignored.
  bool ReadToken(std::string& text, int timeoutMs);
  // True when bytes are buffered or arrive (or the peer closes) within `timeoutMs`.
  bool WaitReadable(int timeoutMs);
  // True when the peer closes the connection within `timeoutMs`; bytes before the end are dropped.
  bool WaitForClose(int timeoutMs);

  // Bytes received so far, for the measurements.
  std::uint64_t BytesReceived() const { return received_; }

 private:
  // Refills the buffer once; false on close, error or time-out.
  bool Fill(int timeoutMs);

  int fd_ = -1;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t received_ = 0;
};

// The wire codec's readers over a connection: every byte of one message within `timeoutMs` of
// the reader's making.
class SocketReader final : public wire::Source {
 public:
  SocketReader(PhoneSocket& socket, int timeoutMs);
  bool Read(void* out, std::size_t count) override;

 private:
  PhoneSocket& socket_;
  std::chrono::steady_clock::time_point deadline_;
};

// Which of two connections can be read within `timeoutMs`: bit 0 the first, bit 1 the second.
unsigned WaitAnyReadable(PhoneSocket& first, PhoneSocket& second, int timeoutMs);

}  // namespace phone
