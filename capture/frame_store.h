// The latest picture of one camera, shared by everyone who shows, sends, records or watches it.
//
// The camera is the producer: its own thread (a V4L2 capture thread, a network camera's fetch
// thread) publishes each picture it has, numbered from 1, with the tick it was taken at. Readers
// take the latest, wait for a newer one, and ask for it at their size: a scaled copy is made
// once per size and picture, however many readers ask for it at once, and shared. Readers say
// how often and how large they want pictures (FrameWatch); a producer that can choose, such as a
// network camera, fetches as often as its most eager reader asks and decodes just large enough.
// A camera made of pictures already in memory (a replay) makes its next picture when a reader
// takes one instead.
//
// A store outlives its camera for as long as a reader holds it: once the producer stops,
// readers keep its last picture, and see how old it is.
//
// A picture is live only while it is recent: once a watched camera has had no new picture for
// kStaleAfterMs, readers get NO VIDEO in its place (a new frame, numbered on), until the
// camera publishes again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/picture.h"
#include "platform/clock.h"

class FrameStore {
 public:
  // Readers are never promised more than 30 pictures a second.
  static constexpr std::uint32_t kShortestIntervalMs = 33;
  // A reader that asks through GetFrame alone is taken to want pictures at the pace of its
  // calls, between these bounds, until it has not asked for the longer of two such intervals
  // and this.
  static constexpr std::uint32_t kReaderLingerMs = 1000;
  // Sizes whose scaled copies are kept at once; the one unused longest gives way to a new one.
  static constexpr std::size_t kScaledSizes = 8;
  // How long a picture stays live while the camera is watched and gives no newer one.
  static constexpr std::uint32_t kStaleAfterMs = 10000;

  struct Frame {
    // None before the first picture.
    std::shared_ptr<const imaging::Picture> picture;
    // 1 for the first picture published, one more for each after it; 0 while there is none.
    std::uint64_t sequence = 0;
    std::uint32_t captureTick = 0;
    // The picture holds all the camera has: a larger copy would only be enlarged.
    bool whole = true;
    // The camera's own picture; false for NO VIDEO (a camera that is down, has no picture
    // yet or none recent) and while there is no picture.
    bool live = false;
  };

  // What the readers ask of the producer now.
  struct Demand {
    bool watched = false;
    // The shortest interval any reader asks for, at least kShortestIntervalMs.
    std::uint32_t intervalMs = 0;
    // The largest width and height asked for (by readers whose size counts, when there are any).
    int width = 0;
    int height = 0;
    // Milliseconds until a reader's interest lapses on its own; kInfinite when none will.
    std::uint32_t lapseMs = platform::kInfinite;
  };

  explicit FrameStore(platform::Clock& clock = platform::SystemClock::Instance());
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // The producer's side.
  // A new picture, taken now; `whole` when it holds the camera's full resolution.
  void Publish(std::shared_ptr<const imaging::Picture> picture, bool whole = true);
  // The camera has nothing to show (it cannot be reached, it is stopped): NO VIDEO, numbered
  // as a picture so that every reader shows it.
  void PublishNoVideo();
  // The producer tried and got no picture (a reply that was none): readers waiting for the
  // first outcome are released, the last picture stays.
  void PublishNothing();
  // The producer has ended: waiters return, the last picture stays.
  void Stop();
  // For a camera whose pictures are made when asked: `make` publishes the next one (or nothing);
  // Take calls it, one caller at a time. An empty function ends it, once a call in progress
  // has returned.
  void SetOnDemand(std::function<void(FrameStore&)> make);
  // Called, from the thread that changed it, whenever what the readers ask for changes; an
  // empty function ends it, once a call in progress has returned.
  void SetDemandListener(std::function<void()> listener);
  Demand CurrentDemand();

  // The readers' side. Latest and Take give NO VIDEO in place of a picture gone stale.
  Frame Latest();
  // The picture for a reader about to use one: the latest, made first by a camera that makes its
  // pictures when asked; the NO VIDEO picture (numbered 0) while the producer has had no outcome
  // yet; no picture when it has had outcomes but never a picture.
  Frame Take();
  // The producer has had an outcome (a picture or nothing), has stopped, or makes its pictures
  // when asked (so a reader has one whenever it takes one).
  bool Settled() const;
  // Outcomes so far: pictures published and attempts that gave none.
  std::uint64_t Outcomes() const;
  bool Stopped() const;
  // Waits until there is a picture later than `sequence`; false when the producer stops first or
  // the time runs out. A producer that fails does not end the wait.
  bool WaitForNewer(std::uint64_t sequence, std::uint32_t timeoutMs) const;
  // Waits until the store is Settled; false when the time runs out first.
  bool WaitSettled(std::uint32_t timeoutMs) const;
  // Milliseconds since the frame's picture was taken.
  std::uint32_t AgeMs(const Frame& frame) const;

  // The frame's picture at exactly width × height: the picture itself at its own size, or a copy
  // scaled once per size and picture and shared with every reader who asks for the same. None
  // when the frame has no picture or the size is not a picture's.
  std::shared_ptr<const imaging::Picture> Scaled(const Frame& frame, int width, int height);
  // Scaled copies made so far.
  std::uint64_t ScaledCopiesMade() const;

  // A reader that asks through GetFrame: its interest at this size lasts a while.
  void NoteReader(int width, int height);

 private:
  friend class FrameWatch;
  struct Interest {
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;
    std::uint32_t intervalMs = 0;
    bool sizeCounts = true;
    // Interests noted from GetFrame calls lapse; a FrameWatch's last until it goes.
    bool lapses = false;
    std::uint32_t lastTick = 0;
  };
  struct ScaledCopy {
    int width = 0;
    int height = 0;
    std::uint64_t sequence = 0;
    std::shared_ptr<const imaging::Picture> picture;
    bool making = false;
    std::uint32_t usedTick = 0;
    // Pictures made for this size, reused once no reader holds them.
    std::vector<std::shared_ptr<imaging::Picture>> pool;
  };

  std::uint64_t AddInterest(const Interest& interest);
  void ChangeInterest(std::uint64_t id, int width, int height, std::uint32_t intervalMs);
  void RemoveInterest(std::uint64_t id);
  static std::uint32_t LapseTick(const Interest& interest);
  // Locked: lets the interests that have lapsed by `now` go, and notes since when the store is
  // watched without a break.
  void LapseLocked(std::uint32_t now);
  // Locked: the demand of the interests that have not lapsed by `now`.
  Demand DemandLocked(std::uint32_t now);
  // Locked: NO VIDEO in place of a live picture that has gone stale by `now`.
  void ExpireLocked(std::uint32_t now);
  void NoVideoLocked(std::uint32_t now);
  // Locked: tells the listener when the demand differs from the last one it was told of. The
  // caller's lock is let go for the call.
  void NotifyIfChanged(std::unique_lock<std::mutex>& lock);
  // Locked: the copies of this size, made anew in place of the size unused longest when all
  // kScaledSizes are taken. A reader keeps its node while it waits, even if it is given away.
  std::shared_ptr<ScaledCopy> CopyFor(int width, int height, std::uint32_t now);
  std::shared_ptr<imaging::Picture> FreePicture(ScaledCopy& copy, int width, int height);

  platform::Clock& clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Frame latest_;
  std::uint64_t outcomes_ = 0;
  bool settled_ = false;
  bool stopped_ = false;

  std::vector<Interest> interests_;
  std::uint64_t nextInterest_ = 1;
  Demand told_;
  // Whether someone watched when the demand was last worked out, and since when without a
  // break: a picture goes stale only while the camera is asked for newer ones.
  bool watched_ = false;
  std::uint32_t watchedSince_ = 0;

  std::vector<std::shared_ptr<ScaledCopy>> copies_;
  std::uint64_t copiesMade_ = 0;

  // Held while the on-demand maker or the listener runs, and while either is replaced.
  std::mutex makeMutex_;
  std::function<void(FrameStore&)> make_;
  std::atomic<bool> onDemand_{false};
  std::mutex listenerMutex_;
  std::function<void()> listener_;
};

// A reader's standing interest in a store's pictures: a size and how often, until the watch goes
// or is moved to another store.
class FrameWatch {
 public:
  // `sizeCounts` false: the reader takes whatever size the camera has and scales it, so its size
  // never makes the camera decode larger (a preview stretched over its window).
  explicit FrameWatch(bool sizeCounts = true) : sizeCounts_(sizeCounts) {}
  FrameWatch(const std::shared_ptr<FrameStore>& store, int width, int height,
             std::uint32_t intervalMs, bool sizeCounts = true);
  ~FrameWatch();
  FrameWatch(FrameWatch&& other) noexcept;
  FrameWatch& operator=(FrameWatch&& other) noexcept;
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Watches `store` (none: nothing) at this size and interval from now on; the store told only
  // when something changed.
  void Watch(const std::shared_ptr<FrameStore>& store, int width, int height,
             std::uint32_t intervalMs);
  void Reset();
  FrameStore* Store() const { return store_.get(); }

 private:
  std::shared_ptr<FrameStore> store_;
  std::uint64_t id_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t intervalMs_ = 0;
  bool sizeCounts_ = true;
};
