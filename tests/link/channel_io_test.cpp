#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "link/channel_io.h"
#include "link/link_exceptions.h"

namespace {

// One end of a connected pair in a slot, the other end raw, so a test writes and reads the
// exact bytes of the wire.
class ChannelIo : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    slot.Adopt(fds[0]);
    peer = fds[1];
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
  }
  void PeerWrite(const std::string& bytes) {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  std::string PeerRead(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::recv(peer, out.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }
  void ClosePeer() {
    ::close(peer);
    peer = -1;
  }

  platform::SocketSlot slot;
  int peer = -1;
};

TEST_F(ChannelIo, SendsTextTokens) {
  const std::string text200(200, 'a');
  struct Case {
    std::string text;
    std::string wire;
  } cases[] = {
      {"", std::string("\x00\x0A", 2)},
      {"NOTRDY", "\x06NOTRDY\x0A"},
      {text200, "\xC8" + text200 + "\x0A"},
  };
  for (const auto& c : cases) {
    SendText(slot, c.text);
    EXPECT_EQ(PeerRead(c.wire.size()), c.wire) << c.text.size();
  }
}

TEST_F(ChannelIo, RefusesATextThatCannotBeFramed) {
  EXPECT_THROW(SendText(slot, std::string(256, 'x')), std::length_error);
  SendText(slot, "ok");  // nothing of the refused text went out
  EXPECT_EQ(PeerRead(4), "\x02ok\x0A");
}

TEST_F(ChannelIo, ReceivesTextTokensWhateverTheClosingByte) {
  struct Case {
    std::string wire;
    std::string text;
  } cases[] = {
      {std::string("\x00\x0A", 2), ""},
      {std::string("\x00\x55", 2), ""},
      {"\x05STANDX", "STAND"},
      {"\x03" "abc\x0A", "abc"},
  };
  for (const auto& c : cases) {
    PeerWrite(c.wire);
    std::string text = "stale";
    RecvText(slot, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ChannelIo, FixedBufferKeepsRawBytesAndEndsWithZero) {
  char buffer[kFixedTextBuffer];
  std::memset(buffer, 0x7E, sizeof buffer);
  PeerWrite(std::string("\x03" "F\x00\x02\x0A", 5));
  RecvTextFixed(slot, buffer);
  EXPECT_EQ(std::string(buffer, 4), std::string("F\x00\x02\x00", 4));

  std::memset(buffer, 0x7E, sizeof buffer);
  PeerWrite("\xFF" + std::string(255, 'z') + "\x0A");
  RecvTextFixed(slot, buffer);
  EXPECT_EQ(std::string(buffer, 255), std::string(255, 'z'));
  EXPECT_EQ(buffer[255], '\0');
}

TEST_F(ChannelIo, NeverReadsPastItsOwnToken) {
  PeerWrite("\x02ID\x0A\x04\x04rest\x0A");
  std::string first;
  RecvText(slot, first);
  EXPECT_EQ(first, "ID");
  // The next reader of the same socket gets every byte that followed.
  EXPECT_EQ(RecvByte(slot), 0x04);
  std::string second;
  RecvText(slot, second);
  EXPECT_EQ(second, "rest");
}

TEST_F(ChannelIo, APeerThatClosesMidTokenRaisesRestart) {
  PeerWrite("\x05" "ab");
  ClosePeer();
  std::string text;
  EXPECT_THROW(RecvText(slot, text), QRVSExceptionRestart);
}

TEST_F(ChannelIo, ClosedPeerAfterTheLengthByteRaisesRestart) {
  PeerWrite("\x04");
  ClosePeer();
  char buffer[kFixedTextBuffer];
  EXPECT_THROW(RecvTextFixed(slot, buffer), QRVSExceptionRestart);
}

TEST_F(ChannelIo, ZeroLengthSendMakesNoSendCall) {
  platform::SocketSlot none;  // any send call on it would fail
  const char byte = 1;
  EXPECT_NO_THROW(SendBytes(none, &byte, 0));
  EXPECT_NO_THROW(SendBytes(none, &byte, -5));
  EXPECT_THROW(SendBytes(none, &byte, 1), QRVSExceptionRestart);
}

TEST_F(ChannelIo, AClosedSlotFailsEveryRoutine) {
  slot.ShutdownAndClose();
  std::string text;
  EXPECT_THROW(RecvByte(slot), QRVSExceptionRestart);
  EXPECT_THROW(RecvText(slot, text), QRVSExceptionRestart);
  EXPECT_THROW(SendText(slot, "x"), QRVSExceptionRestart);
  EXPECT_THROW(SendLineEnd(slot), QRVSExceptionRestart);
}

TEST(ChannelIoExceptions, RetryIsOutsideTheStandardHierarchy) {
  bool caughtAsStd = false;
  bool caughtAsRetry = false;
  try {
    try {
      throw QRVSExceptionRetry();
    } catch (const std::exception&) {
      caughtAsStd = true;
    }
  } catch (const QRVSExceptionRetry&) {
    caughtAsRetry = true;
  }
  EXPECT_FALSE(caughtAsStd);
  EXPECT_TRUE(caughtAsRetry);
}

}  // namespace
