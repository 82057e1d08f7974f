// Boxes raised off the box thread wait for it: a wait of the box thread for the worker shows
// them, and while the program ends every box is answered at once with its default button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

struct OneLineCase {
  const char* text;
  const char* line;
};

TEST(MessageBoxes, OnStandardErrorEachBoxIsOneLineWithItsCaption) {
  const OneLineCase cases[] = {
      {"Error accessing registry.\n", "Orvelo Server Message: Error accessing registry."},
      {"CoInitialize Failed!\r\n", "Orvelo Server Message: CoInitialize Failed!"},
      {"WARNING!\n\nNo user has access rights.\n\nIgnore this warning?",
       "Orvelo Server Message: WARNING! No user has access rights. Ignore this warning?"},
      // The blank before a break goes with it; blanks inside a line stay as they are.
      {"go to \"About product\" menu \nin order", "Orvelo Server Message: go to \"About product\" menu in order"},
      {"  two  spaces\tand a tab ", "Orvelo Server Message: two  spaces\tand a tab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::OneLineMessage({c.text, "Orvelo Server Message", platform::MessageIcon::Error,
                                        MessageButtons::Ok}),
              c.line);
  }
}

TEST(MessageBoxes, WithoutAToolkitABoxIsWrittenToStandardErrorAndTakesItsDefaultAnswer) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  const int yes = platform::ShowMessageBox({"Keep it?\nSure?", "Orvelo Server", platform::MessageIcon::Question,
                                            MessageButtons::YesNo});
  const int ok = ServerMessageBox("Can not listen on port %d: %s", 7800, "Address already in use");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(capture);
  char buffer[512] = {};
  const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, capture);
  std::fclose(capture);
  EXPECT_EQ(yes, platform::IDYES);
  EXPECT_EQ(ok, platform::IDOK);
  EXPECT_EQ(std::string(buffer, length),
            "Orvelo Server: Keep it? Sure?\n"
            "Orvelo Server Message: Can not listen on port 7800: Address already in use\n");
}

}  // namespace
