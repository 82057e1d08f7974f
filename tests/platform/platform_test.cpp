#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <stdexcept>
#include <thread>
#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/socket.h"

#include <sys/socket.h>
#include <unistd.h>
#include "platform/threading.h"
#include "tests/support/recording_message_boxes.h"

namespace {

struct AddressCase {
  const char* text;
  std::uint32_t expected;
};

TEST(InetAddr, FollowsTheDottedAddressRule) {
  const AddressCase cases[] = {
      {"127.0.0.1", 0x7F000001u},
      {"192.168.1.20", 0xC0A80114u},
      {"0.0.0.0", 0u},
      {"255.255.255.254", 0xFFFFFFFEu},
      {"255.255.255.255", platform::kAddressNone},  // indistinguishable from an error
      {"256.1.1.1", platform::kAddressNone},
      {"1.2.3", 0x01020003u},  // the last part fills the bytes left
      {"127.1", 0x7F000001u},
      {"10.0.300", 0x0A00012Cu},
      {"167772161", 0x0A000001u},
      {"010.0.0.1", 0x08000001u},  // octal
      {"0x0A.0.0.0xff", 0x0A0000FFu},
      {"08.0.0.1", platform::kAddressNone},  // no octal digit 8
      {"1.2.256.1", platform::kAddressNone},
      {"1.2.65536", platform::kAddressNone},
      {"4294967295", platform::kAddressNone},
      {"1.2.3.4.5", platform::kAddressNone},
      {"1.2.3.4 ", platform::kAddressNone},
      {"1.2.3.4 5", platform::kAddressNone},
      {" 1.2.3.4", platform::kAddressNone},
      {"1.2.3.", platform::kAddressNone},
      {"", platform::kAddressNone},
      {"a.b.c.d", platform::kAddressNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::InetAddr(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(platform::FormatAddress(0xC0A80114u), "192.168.1.20");
}

TEST(PacedTick, KeepsTheScheduleOfAStepLateByLessThanHalfAnInterval) {
  struct Case {
    const char* name;
    std::uint32_t last, interval, now, expected;
  };
  const Case cases[] = {
      {"on time", 1000, 62, 1062, 1062},
      {"late by a little", 1000, 62, 1063, 1062},
      {"late by just under half an interval", 1000, 62, 1092, 1062},
      {"late by half an interval: a pause, the schedule starts again", 1000, 62, 1093, 1093},
      {"early: the pace changed, the schedule starts again", 1000, 62, 1040, 1040},
      {"late across the tick count's wrap", 0xFFFFFFF0u, 62, 0x0000002Fu, 0x0000002Eu},
      {"an odd interval: late by less than its half", 1000, 5, 1007, 1005},
      {"an odd interval: late by its half, rounded up", 1000, 5, 1008, 1008},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::PacedTick(c.last, c.interval, c.now), c.expected) << c.name;
  }
}

TEST(ManualResetEvent, StaysSetUntilReset) {
  platform::ManualResetEvent event;
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(5));
}

TEST(Thread, JoinWithTimeOutReportsARunningThread) {
  platform::ManualResetEvent release;
  platform::Thread thread([&] { release.Wait(); });
  EXPECT_FALSE(thread.Join(10));
  EXPECT_TRUE(thread.Running());
  release.Set();
  EXPECT_TRUE(thread.Join());
  EXPECT_FALSE(thread.Running());
}

// A stop ends a thread blocked in a stop-aware wait and one blocked in a socket read that a
// stop_callback shuts down, however long either would have waited.
TEST(Thread, RequestStopEndsAStopAwareWaitAndABlockedRead) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::mutex mutex;
  std::condition_variable_any never;
  std::atomic<bool> waitStopped{false};
  std::atomic<ssize_t> read{1};
  platform::Thread waiter([&](std::stop_token stop) {
    std::unique_lock lock(mutex);
    waitStopped = !never.wait(lock, stop, [] { return false; });
  });
  platform::Thread reader([&](std::stop_token stop) {
    const std::stop_callback shutDown(stop, [&] { ::shutdown(pair[0], SHUT_RDWR); });
    char byte = 0;
    read = ::recv(pair[0], &byte, 1, 0);
  });
  EXPECT_FALSE(waiter.Join(10));
  EXPECT_FALSE(reader.Join(10));
  EXPECT_FALSE(waiter.StopRequested());
  waiter.RequestStop();
  reader.RequestStop();
  EXPECT_TRUE(waiter.StopRequested());
  EXPECT_TRUE(waiter.Join());
  EXPECT_TRUE(reader.Join());
  EXPECT_TRUE(waitStopped);
  EXPECT_EQ(read, 0);
  // Harmless once the thread has ended.
  waiter.RequestStop();
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeriodicTimer, FiresEveryPeriodUntilCancelled) {
  platform::PeriodicTimer timer;
  EXPECT_FALSE(timer.Wait(0));  // not started
  timer.Start(0, 5);
  EXPECT_TRUE(timer.Wait(10000));
  EXPECT_TRUE(timer.Wait(10000));
  timer.Cancel();
  EXPECT_FALSE(timer.Wait(20));
}

TEST(PeriodicTimer, InterruptWakesAWaiterAtOnce) {
  platform::PeriodicTimer timer;
  timer.Start(60000, 60000);
  std::atomic<bool> fired{true};
  platform::Thread waiter([&] { fired = timer.Wait(); });
  EXPECT_FALSE(waiter.Join(20));
  timer.Interrupt();
  ASSERT_TRUE(waiter.Join(10000));
  EXPECT_FALSE(fired.load());
}

TEST(SocketSlot, ShutdownFromAnotherThreadEndsABlockedReceive) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::SocketSlot slot(fds[0]);
  std::atomic<ssize_t> result{1};
  platform::Thread reader([&] {
    char byte;
    result = platform::Receive(slot, &byte, 1);
  });
  EXPECT_FALSE(reader.Join(20));
  slot.ShutdownAndClose();
  ASSERT_TRUE(reader.Join(5000));
  EXPECT_LE(result.load(), 0);
  EXPECT_TRUE(slot.Empty());
  char byte = 0;
  EXPECT_EQ(platform::Receive(slot, &byte, 1), -1);
  ::close(fds[1]);
}

TEST(SocketSlot, DeadlineEndsAReceiveOfASilentPeer) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::SocketSlot slot(fds[0]);
  const platform::SocketDeadline deadline(slot, 30);
  char byte;
  EXPECT_EQ(platform::Receive(slot, &byte, 1), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  ::close(fds[1]);
}

TEST(SocketSlot, ADeadlineLeftByAThrowIsGoneFromTheSocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::SocketSlot slot(fds[0]);
  try {
    const platform::SocketDeadline deadline(slot, 0);
    char byte;
    if (platform::Receive(slot, &byte, 1) != 1) throw std::runtime_error("timed out");
  } catch (const std::runtime_error&) {
  }
  // A byte sent long after the expired deadline is still received.
  std::thread late([&] {
    platform::Sleep(50);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
  });
  char byte = 0;
  EXPECT_EQ(platform::Receive(slot, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  late.join();
  ::close(fds[1]);
}

TEST(SocketSend, ToAClosedPeerFailsWithoutSignal) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  platform::SocketSlot slot(fds[0]);
  const char data[4] = {1, 2, 3, 4};
  EXPECT_EQ(platform::Send(slot, data, sizeof data), -1);  // EPIPE, and the process lives
}

TEST(ServerMessageBox, UsesTheErrorBoxAndCutsLongTexts) {
  testsupport::RecordingMessageBoxes boxes;
  const std::string longText(1500, 'x');
  ServerMessageBox("Camera %d failed. hr=0x%x", 2, 0x80004005u);
  ServerMessageBox("%s", longText.c_str());
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Camera 2 failed. hr=0x80004005");
  EXPECT_EQ(shown[0].caption, "Orvelo Server Message");
  EXPECT_EQ(shown[0].icon, platform::MessageIcon::Error);
  EXPECT_EQ(shown[0].buttons, platform::MessageButtons::Ok);
  EXPECT_EQ(shown[1].text.size(), 1023u);
}

}  // namespace
