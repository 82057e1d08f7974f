#include "capture/shared_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

using platform::HttpCancel;
using platform::HttpError;
using platform::HttpResult;
using testsupport::WaitUntil;

// Requests that end only when the test lets them, each answering with its own number.
class HeldRequests {
 public:
  SharedRequest::Fetch Fetch() {
    return [this](HttpCancel* cancel) {
      std::unique_lock lock(mutex_);
      const int number = ++begun_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ >= number || (cancel && cancel->Cancelled()); });
      HttpResult reply;
      if (released_ < number) {
        reply.error = HttpError::kCancelled;
      } else {
        reply.status = 200;
        reply.body = std::to_string(number);
      }
      return reply;
    };
  }
  void Release(int number) {
    std::lock_guard lock(mutex_);
    released_ = number;
    changed_.notify_all();
  }
  // Wakes a request waiting here, so it sees its cancel.
  void Poke() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  int Begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int begun_ = 0;
  int released_ = 0;
};

// A caller on a thread of its own, with the body of the reply it got ("" for none).
struct Caller {
  HeldRequests& held;
  std::atomic<bool> done{false};
  std::string body;
  std::thread thread;
  Caller(SharedRequest& shared, HeldRequests& requests, HttpCancel* cancel = nullptr)
      : held(requests), thread([this, &shared, cancel] {
          const auto reply = shared.Get(held.Fetch(), cancel);
          body = reply ? reply->body : "";
          done = true;
        }) {}
  // A test that failed half-way must not leave a request held for ever.
  ~Caller() {
    held.Release(1 << 30);
    thread.join();
  }
};

TEST(SharedRequest, ACallerNeverGetsARequestBegunBeforeItAskedButSharesTheNextOne) {
  SharedRequest shared;
  HeldRequests held;
  Caller first(shared, held);
  ASSERT_TRUE(WaitUntil([&] { return held.Begun() == 1; }));
  // Both arrive while request 1 is in flight: neither may have it.
  Caller second(shared, held);
  Caller third(shared, held);
  ASSERT_TRUE(WaitUntil([&] { return shared.Waiting() == 2; }));
  held.Release(1);
  ASSERT_TRUE(WaitUntil([&] { return first.done.load(); }));
  EXPECT_EQ(first.body, "1");
  // One of the two makes request 2 and the other shares it.
  ASSERT_TRUE(WaitUntil([&] { return held.Begun() == 2; }));
  held.Release(2);
  ASSERT_TRUE(WaitUntil([&] { return second.done && third.done; }));
  EXPECT_EQ(second.body, "2");
  EXPECT_EQ(third.body, "2");
  EXPECT_EQ(held.Begun(), 2);
  EXPECT_EQ(shared.RequestsMade(), 2u);
  // Request 2 is over: a new caller makes request 3 of its own.
  Caller fourth(shared, held);
  ASSERT_TRUE(WaitUntil([&] { return held.Begun() == 3; }));
  held.Release(3);
  ASSERT_TRUE(WaitUntil([&] { return fourth.done.load(); }));
  EXPECT_EQ(fourth.body, "3");
}

TEST(SharedRequest, ACancelledCallerLeavesAndTheOthersMakeTheirOwnRequest) {
  SharedRequest shared;
  HeldRequests held;
  HttpCancel leaderCancel;
  Caller leader(shared, held, &leaderCancel);
  ASSERT_TRUE(WaitUntil([&] { return held.Begun() == 1; }));
  HttpCancel waiterCancel;
  Caller waiter(shared, held, &waiterCancel);
  Caller other(shared, held);
  ASSERT_TRUE(WaitUntil([&] { return shared.Waiting() == 2; }));

  // A waiting caller whose cancel fires stops waiting.
  waiterCancel.Cancel();
  shared.WakeWaiters();
  ASSERT_TRUE(WaitUntil([&] { return waiter.done.load(); }));
  EXPECT_EQ(waiter.body, "");

  // The leader's request is abandoned: it gets nothing, and the other caller asks anew.
  leaderCancel.Cancel();
  held.Poke();
  ASSERT_TRUE(WaitUntil([&] { return leader.done.load(); }));
  EXPECT_EQ(leader.body, "");
  ASSERT_TRUE(WaitUntil([&] { return held.Begun() == 2; }));
  held.Release(2);
  ASSERT_TRUE(WaitUntil([&] { return other.done.load(); }));
  EXPECT_EQ(other.body, "2");
}

}  // namespace
