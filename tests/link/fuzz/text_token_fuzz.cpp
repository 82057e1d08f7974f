// libFuzzer target for the readers of the phone's framing: the text-token readers (into a string
// and into the fixed buffer) and the listeners' identification reader, which reads the same
// tokens a byte at a time as they arrive. The input is what a client sends. The blocking readers
// and the identification reader must agree on the phone ID and on where the identification
// ends, and no reader may touch memory outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/channel_io.h"
#include "link/identification_reader.h"
#include "link/link_exceptions.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// A socket that holds `bytes` and then the end of the connection.
int Feed(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) Fail("socketpair");
  if (size > 0 && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) Fail("send");
  ::close(fds[1]);
  return fds[0];
}

std::size_t Unread(platform::SocketSlot& slot) {
  int unread = 0;
  ::ioctl(slot.Handle(), FIONREAD, &unread);
  return static_cast<std::size_t>(unread);
}

void CompareIdentification(const std::uint8_t* data, std::size_t size) {
  IdentificationReader incremental;
  std::size_t taken = 0;
  while (taken < size && !incremental.Take(data[taken])) ++taken;
  if (incremental.Complete()) ++taken;

  platform::SocketSlot slot(Feed(data, size));
  bool complete = true;
  std::string phoneId;
  try {
    std::string ignored;
    RecvByte(slot);
    RecvText(slot, phoneId);
    for (int i = 0; i < 3; ++i) RecvText(slot, ignored);
  } catch (const QRVSExceptionRestart&) {
    complete = false;
  }
  if (complete != incremental.Complete()) Fail("the readers disagree on a complete identification");
  if (!complete) return;
  if (phoneId != incremental.PhoneId()) Fail("the readers disagree on the phone ID");
  if (Unread(slot) != size - taken) Fail("the readers disagree on where the identification ends");
}

// Reads tokens the two ways by turns until the input runs out.
void ReadTokens(const std::uint8_t* data, std::size_t size) {
  platform::SocketSlot slot(Feed(data, size));
  std::size_t offset = 0;
  try {
    for (bool fixed = false;; fixed = !fixed) {
      const std::size_t length = offset < size ? data[offset] : 0;
      if (fixed) {
        char buffer[kFixedTextBuffer];
        std::memset(buffer, 0x55, sizeof buffer);
        RecvTextFixed(slot, buffer);
        if (buffer[length] != '\0' || std::memcmp(buffer, data + offset + 1, length) != 0) {
          Fail("fixed token read wrongly");
        }
      } else {
        std::string text;
        RecvText(slot, text);
        if (text.size() != length || text.compare(0, length, reinterpret_cast<const char*>(data + offset + 1),
                                                  length) != 0) {
          Fail("token read wrongly");
        }
      }
      offset += length + 2;
    }
  } catch (const QRVSExceptionRestart&) {
    if (offset + 2 <= size && offset + data[offset] + 2 <= size) Fail("a complete token was refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CompareIdentification(data, size);
  ReadTokens(data, size);
  return 0;
}
