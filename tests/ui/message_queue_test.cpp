#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/threading.h"
#include "ui/message_queue.h"

namespace {

TEST(MessageQueue, PostedMessagesWaitForThePumpInOrder) {
  ui::MessageQueue queue;
  std::vector<ui::UINT> seen;
  queue.SetHandler([&](const ui::Message& m) {
    seen.push_back(m.message);
    return 0;
  });
  queue.PostMessage(ui::WM_APP + 2, 0, 0);
  queue.PostMessage(ui::WM_APP + 4, 1, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(queue.PumpAll(), 2);
  EXPECT_EQ(seen, (std::vector<ui::UINT>{ui::WM_APP + 2, ui::WM_APP + 4}));
}

TEST(MessageQueue, SendBlocksUntilTheWindowThreadHandlesIt) {
  ui::MessageQueue queue;
  std::atomic<bool> returned{false};
  queue.SetHandler([](const ui::Message& m) { return static_cast<ui::LRESULT>(m.wParam * 2); });
  ui::LRESULT result = 0;
  platform::Thread worker([&] {
    result = queue.SendMessage(ui::STM_SETIMAGE, 21, 0);
    returned = true;
  });
  ASSERT_TRUE(queue.WaitForMessage(10000));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(queue.PumpSent(), 1);
  ASSERT_TRUE(worker.Join(10000));
  EXPECT_EQ(result, 42);
}

TEST(MessageQueue, SendOnTheWindowThreadRunsAtOnce) {
  ui::MessageQueue queue;
  queue.SetHandler([](const ui::Message&) { return 7; });
  EXPECT_EQ(queue.SendMessage(ui::WM_APP, 0, 0), 7);
}

TEST(MessageQueue, WaitingForAWorkerServesWhatItSends) {
  ui::MessageQueue queue;
  int handled = 0;
  queue.SetHandler([&](const ui::Message&) { return ++handled; });
  platform::Thread worker([&] {
    queue.SendMessage(ui::STM_SETIMAGE, 0, 0);
    queue.SendMessage(ui::STM_SETIMAGE, 0, 0);
  });
  EXPECT_TRUE(worker.JoinServing(10000, [&] { queue.PumpSent(); }));
  EXPECT_EQ(handled, 2);
}

TEST(MessageQueue, CloseReleasesBlockedSenders) {
  ui::MessageQueue queue;
  queue.SetHandler([](const ui::Message&) { return 1; });
  ui::LRESULT result = -1;
  platform::Thread worker([&] { result = queue.SendMessage(ui::WM_APP, 0, 0); });
  ASSERT_TRUE(queue.WaitForMessage(10000));
  queue.Close();
  ASSERT_TRUE(worker.Join(10000));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(queue.PostMessage(ui::WM_APP, 0, 0));
}

}  // namespace
