// Boxes raised off the box thread wait for it: a wait of the box thread for the worker shows
// them, and while the program ends every box is answered at once with its default button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/threading.h"

namespace {

using platform::MessageButtons;

// Boxes that only the constructing thread may show, as a toolkit's GUI thread; each is
// answered from a queue of answers.
class ThreadBoundBoxes final : public platform::MessageBoxService {
 public:
  ThreadBoundBoxes() : previous_(platform::InstallMessageBoxes(this)) {}
  ~ThreadBoundBoxes() override { platform::InstallMessageBoxes(previous_); }

  int Show(const platform::MessageBoxRequest& request) override {
    // The user reading the box.
    if (openMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(openMs));
    std::lock_guard lock(mutex_);
    shownOnOwner.push_back(std::this_thread::get_id() == owner_);
    texts.push_back(request.text);
    return answer;
  }
  bool OnBoxThread() const override { return std::this_thread::get_id() == owner_; }
  void WakeBoxThread() override { queued.Set(); }

  std::mutex mutex_;
  std::vector<bool> shownOnOwner;
  std::vector<std::string> texts;
  int answer = platform::IDNO;
  int openMs = 0;
  platform::ManualResetEvent queued;

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  platform::MessageBoxService* previous_;
};

int AskFromWorker(MessageButtons buttons, std::atomic<bool>& asked, int defaultAnswer = 0) {
  asked = true;
  return platform::ShowMessageBox(
      {"Stop the camera?", "Orvelo Server", platform::MessageIcon::Question, buttons, defaultAnswer});
}

TEST(MessageBoxes, ABoxOfAWorkerIsShownAndAnsweredWhileTheBoxThreadWaitsForIt) {
  ThreadBoundBoxes boxes;
  std::atomic<bool> asked{false};
  int answer = 0;
  platform::Thread worker([&] { answer = AskFromWorker(MessageButtons::YesNo, asked); });
  // No time-out of its own would let the worker go: the wait ends because the box was served.
  ASSERT_TRUE(worker.JoinServing(10000, [] {}));
  EXPECT_EQ(answer, platform::IDNO);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.shownOnOwner[0]);
}

TEST(MessageBoxes, TheTimeABoxStaysOpenDoesNotCountTowardsTheWait) {
  ThreadBoundBoxes boxes;
  // Open three times as long as the wait allows: counted, the wait would give the worker up
  // while it still has work to finish after the answer.
  boxes.openMs = 1500;
  std::atomic<bool> asked{false};
  platform::ManualResetEvent answered;
  platform::Thread worker([&] {
    AskFromWorker(MessageButtons::Ok, asked);
    // What the worker still does after the answer: a step the waiting thread serves, then a
    // little work of its own, well inside the time the wait allows.
    answered.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  boxes.queued.Wait();
  EXPECT_TRUE(worker.JoinServing(500, [&] {
    if (!boxes.texts.empty()) answered.Set();
  }));
  EXPECT_EQ(boxes.texts.size(), 1u);
}

struct EndingCase {
  MessageButtons buttons;
  int defaultAnswer;  // 0: the first button
  int answer;
};

TEST(MessageBoxes, WhileTheProgramEndsEveryBoxGetsItsDefaultButtonAtOnce) {
  const EndingCase cases[] = {
      {MessageButtons::Ok, 0, platform::IDOK},
      {MessageButtons::YesNo, 0, platform::IDYES},
      {MessageButtons::YesNo, platform::IDNO, platform::IDNO},
      {MessageButtons::OkCancel, 0, platform::IDOK},
  };
  ThreadBoundBoxes boxes;
  for (const auto& c : cases) {
    std::atomic<bool> asked{false};
    int fromWorker = 0;
    // A worker's box already waiting when the program starts to end...
    platform::Thread worker([&] { fromWorker = AskFromWorker(c.buttons, asked, c.defaultAnswer); });
    while (!asked) std::this_thread::yield();
    platform::SetMessageBoxesEnding(true);
    ASSERT_TRUE(worker.Join(platform::kInfinite));
    // ...and one raised on the box thread afterwards.
    std::atomic<bool> ignored{false};
    const int onBoxThread = AskFromWorker(c.buttons, ignored, c.defaultAnswer);
    platform::SetMessageBoxesEnding(false);
    EXPECT_EQ(fromWorker, c.answer);
    EXPECT_EQ(onBoxThread, c.answer);
  }
  EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
