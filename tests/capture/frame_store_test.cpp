#include "capture/frame_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "capture/no_video_frame.h"
#include "imaging/thumbnail.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using imaging::Picture;
using testsupport::WaitUntil;

std::shared_ptr<const Picture> Grey(int width, int height, std::uint8_t level) {
  return testpictures::Uniform(width, height, level);
}

class FrameStoreTest : public ::testing::Test {
 protected:
  testsupport::VirtualClock clock;
  std::shared_ptr<FrameStore> store = std::make_shared<FrameStore>(clock);
};

TEST_F(FrameStoreTest, PicturesAreNumberedFromOneAndCarryTheirTick) {
  EXPECT_EQ(store->Latest().sequence, 0u);
  EXPECT_FALSE(store->Latest().picture);
  EXPECT_FALSE(store->Settled());
  store->Publish(Grey(8, 8, 1));
  const std::uint32_t first = clock.TickCount();
  clock.AdvanceMs(40);
  store->Publish(Grey(8, 8, 2), false);
  const FrameStore::Frame frame = store->Latest();
  EXPECT_EQ(frame.sequence, 2u);
  EXPECT_EQ(frame.picture->Bits()[0], 2);
  EXPECT_EQ(frame.captureTick, first + 40);
  EXPECT_FALSE(frame.whole);
  // An attempt without a picture settles the store but numbers nothing.
  store->PublishNothing();
  EXPECT_EQ(store->Latest().sequence, 2u);
  EXPECT_EQ(store->Outcomes(), 3u);
  EXPECT_TRUE(store->Settled());
}

// What a reader takes: NO VIDEO while the camera has had no outcome, then its pictures, and no
// picture at all when its outcomes never were one.
TEST_F(FrameStoreTest, TakeGivesNoVideoBeforeTheFirstOutcomeAndNothingAfterOnlyFailures) {
  const FrameStore::Frame before = store->Take();
  ASSERT_TRUE(before.picture);
  EXPECT_EQ(before.picture, SharedNoVideoBitmap());
  EXPECT_EQ(before.sequence, 0u);
  store->PublishNothing();
  EXPECT_FALSE(store->Take().picture);
  store->Publish(Grey(8, 8, 3));
  EXPECT_EQ(store->Take().picture->Bits()[0], 3);
  store->PublishNothing();
  EXPECT_EQ(store->Take().picture->Bits()[0], 3) << "the last picture stays";
}

// A picture stays live until the store has been watched for 10 s without a newer one; then
// readers get NO VIDEO, numbered on once, until the next picture.
TEST_F(FrameStoreTest, AWatchedPictureOlderThanTenSecondsGivesNoVideo) {
  const struct Case {
    const char* name;
    // Milliseconds after the picture: when a reader begins to watch (none: nobody does), and
    // when it looks.
    std::optional<std::uint32_t> watchFrom;
    std::uint32_t lookAt;
    bool live;
  } cases[] = {
      {"watched, just under 10 s old", 0, FrameStore::kStaleAfterMs - 1, true},
      {"watched, 10 s old", 0, FrameStore::kStaleAfterMs, false},
      {"nobody watching, a minute old", std::nullopt, 60000, true},
      {"a minute old, watched for 5 s", 55000, 60000, true},
      {"a minute old, watched for 10 s", 50000, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<FrameStore>(clock);
    store->Publish(Grey(8, 8, 7));
    FrameWatch reader;
    if (c.watchFrom) {
      clock.AdvanceMs(*c.watchFrom);
      reader.Watch(store, 8, 8, 100);
    }
    clock.AdvanceMs(c.lookAt - c.watchFrom.value_or(0));
    const FrameStore::Frame frame = store->Take();
    EXPECT_EQ(frame.live, c.live);
    EXPECT_EQ(frame.sequence, c.live ? 1u : 2u);
    EXPECT_EQ(frame.picture == SharedNoVideoBitmap(), !c.live);
    EXPECT_EQ(store->Latest().sequence, frame.sequence) << "NO VIDEO once, not at every look";
    store->Publish(Grey(8, 8, 8));
    EXPECT_TRUE(store->Take().live);
  }
}

// A reader that asks through GetFrame alone, back long after its interest lapsed: its 10 s
// begin when it is back.
TEST_F(FrameStoreTest, AGetFrameReaderBackAfterABreakWatchesAnew) {
  store->Publish(Grey(8, 8, 7));
  store->NoteReader(8, 8);
  clock.AdvanceMs(50000);
  for (std::uint32_t t = 0; t < FrameStore::kStaleAfterMs; t += 500) {
    store->NoteReader(8, 8);
    ASSERT_TRUE(store->Take().live) << t;
    clock.AdvanceMs(500);
  }
  store->NoteReader(8, 8);
  EXPECT_FALSE(store->Take().live);
}

TEST_F(FrameStoreTest, NoVideoIsNumberedAsAPictureButIsNotLive) {
  store->Publish(Grey(8, 8, 1));
  EXPECT_TRUE(store->Latest().live);
  store->PublishNoVideo();
  const FrameStore::Frame frame = store->Take();
  EXPECT_EQ(frame.picture, SharedNoVideoBitmap());
  EXPECT_EQ(frame.sequence, 2u);
  EXPECT_FALSE(frame.live);
  EXPECT_EQ(store->Outcomes(), 2u);
  // Before any outcome the NO VIDEO a reader is given is not live either.
  EXPECT_FALSE(std::make_shared<FrameStore>(clock)->Take().live);
}

TEST_F(FrameStoreTest, AWaiterWakesAtANewPictureAndAtAStop) {
  store->Publish(Grey(8, 8, 1));
  struct Case {
    const char* name;
    bool stop;
  };
  for (const Case c : {Case{"a new picture", false}, Case{"a stop", true}}) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seen = store->Latest().sequence;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = store->WaitForNewer(seen, 60000) ? 1 : 0; });
    // A failed attempt does not end the wait.
    store->PublishNothing();
    if (c.stop) {
      store->Stop();
    } else {
      store->Publish(Grey(8, 8, 9));
    }
    ASSERT_TRUE(WaitUntil([&] { return result.load() >= 0; }));
    waiter.join();
    EXPECT_EQ(result.load(), c.stop ? 0 : 1);
  }
  // Stopped, the store still gives its last picture, older by the time since.
  clock.AdvanceMs(5000);
  const FrameStore::Frame last = store->Latest();
  EXPECT_EQ(last.picture->Bits()[0], 9);
  EXPECT_EQ(store->AgeMs(last), 5000u);
  EXPECT_FALSE(store->WaitForNewer(last.sequence, 0));
}

TEST_F(FrameStoreTest, WaitSettledEndsAtTheFirstOutcome) {
  std::atomic<bool> settled{false};
  std::thread waiter([&] { settled = store->WaitSettled(60000); });
  store->PublishNothing();
  waiter.join();
  EXPECT_TRUE(settled);
  EXPECT_FALSE(store->Latest().picture);
}

TEST_F(FrameStoreTest, AScaledCopyIsThePictureScaledAndThePictureItselfAtItsOwnSize) {
  const auto picture = testpictures::VtestFrame(1, 320, 240);
  if (!picture) GTEST_SKIP() << "no test frames";
  store->Publish(std::shared_ptr<const Picture>(testpictures::Copy(*picture)));
  const FrameStore::Frame frame = store->Latest();
  EXPECT_EQ(store->Scaled(frame, 320, 240), frame.picture);
  const auto scaled = store->Scaled(frame, 176, 144);
  const auto expected = imaging::Thumbnail(*picture, 176, 144);
  ASSERT_TRUE(scaled && expected);
  EXPECT_EQ(std::memcmp(scaled->Bits(), expected->Bits(), expected->ByteCount()), 0);
  EXPECT_EQ(store->Scaled(frame, 176, 144), scaled) << "shared, not made again";
  EXPECT_EQ(store->ScaledCopiesMade(), 1u);
  for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{9000, 10}}) {
    EXPECT_FALSE(store->Scaled(frame, w, h)) << w << " x " << h;
  }
  EXPECT_FALSE(store->Scaled(FrameStore::Frame{}, 10, 10));
}

// Many readers at once, at three sizes, over a run of pictures: each size of each picture is
// scaled once, and every reader gets the copy of the picture it asked for.
TEST_F(FrameStoreTest, OneScaledCopyPerSizeAndPictureHoweverManyReadersAskAtOnce) {
  constexpr int kReaders = 8;
  constexpr int kPictures = 30;
  const int sizes[3][2] = {{160, 120}, {176, 144}, {80, 60}};
  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      std::uint64_t seen = 0;
      while (seen < kPictures) {
        if (!store->WaitForNewer(seen, 60000)) break;
        const FrameStore::Frame frame = store->Latest();
        seen = frame.sequence;
        const int* size = sizes[r % 3];
        const auto copy = store->Scaled(frame, size[0], size[1]);
        // The level of picture n is n: a copy of another picture shows.
        if (!copy || copy->Width() != size[0] ||
            copy->Bits()[0] != static_cast<std::uint8_t>(frame.sequence)) {
          ++wrong;
        }
        ++done;
      }
    });
  }
  int taken = 0;
  for (int n = 1; n <= kPictures; ++n) {
    const int before = done.load();
    store->Publish(Grey(320, 240, static_cast<std::uint8_t>(n)));
    // Every reader takes this picture before the next comes.
    if (!WaitUntil([&] { return done.load() >= before + kReaders; })) break;
    taken = n;
  }
  store->Stop();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(taken, kPictures);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(store->ScaledCopiesMade(), 3u * kPictures);
}

// The copies made by racing readers of one picture at one size: exactly one.
TEST_F(FrameStoreTest, RacingReadersOfOnePictureShareOneCopy) {
  store->Publish(Grey(640, 480, 7));
  const FrameStore::Frame frame = store->Latest();
  constexpr int kReaders = 16;
  std::atomic<bool> go{false};
  std::vector<std::shared_ptr<const Picture>> copies(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      while (!go) std::this_thread::yield();
      copies[static_cast<std::size_t>(r)] = store->Scaled(frame, 320, 240);
    });
  }
  go = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(store->ScaledCopiesMade(), 1u);
  for (const auto& copy : copies) EXPECT_EQ(copy, copies[0]);
}

TEST_F(FrameStoreTest, ACopyStillHeldIsNeverOverwritten) {
  store->Publish(Grey(64, 48, 1));
  const auto held = store->Scaled(store->Latest(), 32, 24);
  for (std::uint8_t n = 2; n < 10; ++n) {
    store->Publish(Grey(64, 48, n));
    const auto copy = store->Scaled(store->Latest(), 32, 24);
    EXPECT_EQ(copy->Bits()[0], n);
  }
  EXPECT_EQ(held->Bits()[0], 1);
}

TEST_F(FrameStoreTest, TheDemandIsTheFastestReaderAndTheLargestSizeThatCounts) {
  int told = 0;
  store->SetDemandListener([&] { ++told; });
  EXPECT_FALSE(store->CurrentDemand().watched);
  FrameWatch preview(store, 326, 245, 1000, false);
  FrameStore::Demand demand = store->CurrentDemand();
  EXPECT_TRUE(demand.watched);
  EXPECT_EQ(demand.intervalMs, 1000u);
  EXPECT_EQ(demand.width, 326);  // alone, the preview's size is what there is
  {
    FrameWatch phone(store, 176, 144, 62);
    FrameWatch recorder(store, 352, 288, 10000);
    demand = store->CurrentDemand();
    EXPECT_EQ(demand.intervalMs, 62u);
    EXPECT_EQ(demand.width, 352);
    EXPECT_EQ(demand.height, 288);
    EXPECT_EQ(demand.lapseMs, platform::kInfinite);
    const int before = told;
    phone.Watch(store, 176, 144, 62);  // nothing changed: nobody is told
    EXPECT_EQ(told, before);
    phone.Watch(store, 176, 144, 10);  // faster than the cameras are ever asked
    EXPECT_EQ(store->CurrentDemand().intervalMs, FrameStore::kShortestIntervalMs);
    EXPECT_GT(told, before);
  }
  EXPECT_EQ(store->CurrentDemand().width, 326);
  preview.Reset();
  EXPECT_FALSE(store->CurrentDemand().watched);
}

TEST_F(FrameStoreTest, AGetFrameReaderIsTakenAtThePaceOfItsCallsAndLapses) {
  store->NoteReader(320, 240);
  EXPECT_EQ(store->CurrentDemand().intervalMs, FrameStore::kReaderLingerMs);
  clock.AdvanceMs(100);
  store->NoteReader(320, 240);
  FrameStore::Demand demand = store->CurrentDemand();
  EXPECT_EQ(demand.intervalMs, 100u);
  EXPECT_EQ(demand.lapseMs, FrameStore::kReaderLingerMs);
  clock.AdvanceMs(FrameStore::kReaderLingerMs - 1);
  EXPECT_TRUE(store->CurrentDemand().watched);
  clock.AdvanceMs(1);
  EXPECT_FALSE(store->CurrentDemand().watched);
}

TEST_F(FrameStoreTest, AWatchMovedToAnotherStoreLeavesTheFirst) {
  auto other = std::make_shared<FrameStore>(clock);
  FrameWatch watch(store, 176, 144, 100);
  watch.Watch(other, 176, 144, 100);
  EXPECT_FALSE(store->CurrentDemand().watched);
  EXPECT_TRUE(other->CurrentDemand().watched);
  FrameWatch moved = std::move(watch);
  EXPECT_TRUE(other->CurrentDemand().watched);
  moved.Watch(nullptr, 0, 0, 0);
  EXPECT_FALSE(other->CurrentDemand().watched);
}

TEST_F(FrameStoreTest, ACameraThatMakesPicturesWhenAskedMakesOnePerTake) {
  int made = 0;
  store->SetOnDemand([&](FrameStore& s) { s.Publish(Grey(8, 8, static_cast<std::uint8_t>(++made))); });
  EXPECT_EQ(store->Take().picture->Bits()[0], 1);
  EXPECT_EQ(store->Take().picture->Bits()[0], 2);
  EXPECT_EQ(store->Latest().sequence, 2u);
  store->SetOnDemand({});
  EXPECT_EQ(store->Take().sequence, 2u);
}

}  // namespace
