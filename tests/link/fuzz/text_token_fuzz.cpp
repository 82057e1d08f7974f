// libFuzzer target for the readers of the phone's framing, from the wire codec: text tokens into
// a string and into the fixed buffer (then parsed as a command), and the identification a client
// sends first. The input is what a client sends. Each token read from memory must match what a
// socket read gives, hold exactly the input's bytes and consume exactly its own; an
// identification must be complete at its last byte and not one byte earlier, which is what lets
// a listener read one byte at a time as they arrive and stop exactly at its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/wire_codec.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// A socket that holds `bytes` and then the end of the connection.
int Feed(std::span<const std::uint8_t> bytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) Fail("socketpair");
  if (!bytes.empty() &&
      ::send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    Fail("send");
  }
  ::close(fds[1]);
  return fds[0];
}

void CheckIdentification(std::span<const std::uint8_t> bytes) {
  wire::BufferSource whole(bytes);
  wire::Identification identification;
  if (!wire::ReadIdentification(whole, identification)) return;
  const std::size_t length = bytes.size() - whole.Remaining();
  wire::BufferSource shorter(bytes.first(length - 1));
  wire::Identification partial;
  if (wire::ReadIdentification(shorter, partial)) Fail("an identification is complete before its last byte");
  if (identification.phoneId.size() != bytes[1] ||
      std::memcmp(identification.phoneId.data(), bytes.data() + 2, bytes[1]) != 0) {
    Fail("the phone ID is not the bytes of its token");
  }
}

// Reads tokens from memory and from a socket side by side, the two forms by turns.
void CheckTokens(std::span<const std::uint8_t> bytes) {
  wire::BufferSource memory(bytes);
  platform::SocketSlot socket(Feed(bytes));
  for (bool fixed = false;; fixed = !fixed) {
    const std::size_t offset = bytes.size() - memory.Remaining();
    const std::size_t length = offset < bytes.size() ? bytes[offset] : 0;
    const bool complete = offset + 2 <= bytes.size() && offset + length + 2 <= bytes.size();
    bool fromSocket = true;
    if (fixed) {
      char buffer[wire::kFixedTextBuffer];
      char received[wire::kFixedTextBuffer];
      std::memset(buffer, 0x55, sizeof buffer);
      const bool read = wire::ReadTextFixed(memory, buffer);
      try {
        RecvTextFixed(socket, received);
      } catch (const QRVSExceptionRestart&) {
        fromSocket = false;
      }
      if (read != complete || fromSocket != complete) Fail("a fixed token read wrongly ended");
      if (!complete) return;
      if (std::memcmp(buffer, bytes.data() + offset + 1, length) != 0) Fail("a fixed token's bytes differ");
      for (std::size_t i = length; i < sizeof buffer; ++i) {
        if (buffer[i] != 0) Fail("a fixed token is not zero after its bytes");
      }
      if (std::memcmp(buffer, received, sizeof buffer) != 0) Fail("memory and socket disagree");
      (void)wire::ParseCommand(buffer);
    } else {
      std::string text;
      std::string received;
      const bool read = wire::ReadText(memory, text);
      try {
        RecvText(socket, received);
      } catch (const QRVSExceptionRestart&) {
        fromSocket = false;
      }
      if (read != complete || fromSocket != complete) Fail("a token read wrongly ended");
      if (!complete) return;
      if (text.size() != length || std::memcmp(text.data(), bytes.data() + offset + 1, length) != 0) {
        Fail("a token's bytes differ");
      }
      if (text != received) Fail("memory and socket disagree");
    }
    if (bytes.size() - memory.Remaining() != offset + length + 2) Fail("a token took bytes not its own");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckIdentification(bytes);
  CheckTokens(bytes);
  return 0;
}
