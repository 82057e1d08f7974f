#include "capture/frame_store.h"

#include <algorithm>
#include <chrono>

#include "capture/no_video_frame.h"
#include "imaging/thumbnail.h"

namespace {

// Scaled pictures kept per size: the one readers hold now, the one before it that a slow
// reader may still hold, and one to fill.
constexpr std::size_t kPoolPerSize = 3;

bool IsPictureSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= imaging::Picture::kMaxDimension &&
         height <= imaging::Picture::kMaxDimension;
}

}  // namespace

FrameStore::FrameStore(platform::Clock& clock) : clock_(clock) {}

void FrameStore::Publish(std::shared_ptr<const imaging::Picture> picture, bool whole) {
  if (!picture) {
    PublishNothing();
    return;
  }
  std::lock_guard lock(mutex_);
  latest_.picture = std::move(picture);
  ++latest_.sequence;
  latest_.captureTick = clock_.TickCount();
  latest_.whole = whole;
  latest_.live = true;
  ++outcomes_;
  settled_ = true;
  changed_.notify_all();
}

void FrameStore::PublishNoVideo() {
  std::lock_guard lock(mutex_);
  NoVideoLocked(clock_.TickCount());
  ++outcomes_;
  settled_ = true;
  changed_.notify_all();
}

void FrameStore::NoVideoLocked(std::uint32_t now) {
  latest_.picture = SharedNoVideoBitmap();
  ++latest_.sequence;
  latest_.captureTick = now;
  latest_.whole = true;
  latest_.live = false;
}

void FrameStore::ExpireLocked(std::uint32_t now) {
  LapseLocked(now);
  if (!latest_.live || !watched_) return;
  if (now - latest_.captureTick < kStaleAfterMs || now - watchedSince_ < kStaleAfterMs) return;
  NoVideoLocked(now);
  changed_.notify_all();
}

void FrameStore::PublishNothing() {
  std::lock_guard lock(mutex_);
  ++outcomes_;
  settled_ = true;
  changed_.notify_all();
}

void FrameStore::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void FrameStore::SetOnDemand(std::function<void(FrameStore&)> make) {
  std::lock_guard lock(makeMutex_);
  onDemand_ = static_cast<bool>(make);
  make_ = std::move(make);
}

void FrameStore::SetDemandListener(std::function<void()> listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

FrameStore::Frame FrameStore::Latest() {
  std::lock_guard lock(mutex_);
  ExpireLocked(clock_.TickCount());
  return latest_;
}

FrameStore::Frame FrameStore::Take() {
  // Readers of a camera that publishes on its own thread never queue up behind one another here.
  if (onDemand_) {
    std::lock_guard lock(makeMutex_);
    if (make_) make_(*this);
  }
  std::lock_guard lock(mutex_);
  ExpireLocked(clock_.TickCount());
  if (latest_.picture || settled_ || stopped_) return latest_;
  Frame noVideo;
  noVideo.picture = SharedNoVideoBitmap();
  return noVideo;
}

bool FrameStore::Settled() const {
  if (onDemand_) return true;
  std::lock_guard lock(mutex_);
  return settled_ || stopped_;
}

std::uint64_t FrameStore::Outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

bool FrameStore::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool FrameStore::WaitForNewer(std::uint64_t sequence, std::uint32_t timeoutMs) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return latest_.sequence > sequence || stopped_; });
  return latest_.sequence > sequence;
}

bool FrameStore::WaitSettled(std::uint32_t timeoutMs) const {
  if (onDemand_) return true;
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return settled_ || stopped_; });
}

std::uint32_t FrameStore::AgeMs(const Frame& frame) const {
  return clock_.TickCount() - frame.captureTick;
}

std::shared_ptr<const imaging::Picture> FrameStore::Scaled(const Frame& frame, int width,
                                                           int height) {
  if (!frame.picture || !IsPictureSize(width, height)) return nullptr;
  if (frame.picture->Width() == width && frame.picture->Height() == height) return frame.picture;
  std::unique_lock lock(mutex_);
  const std::shared_ptr<ScaledCopy> copy = CopyFor(width, height, clock_.TickCount());
  // Whoever is making this size's copy of this picture, the others wait for it.
  changed_.wait(lock, [&] { return !copy->making || copy->sequence == frame.sequence; });
  if (copy->sequence == frame.sequence && copy->picture) return copy->picture;
  if (copy->making || copy->sequence > frame.sequence) {
    // A reader behind the others: its older picture is scaled for it alone.
    lock.unlock();
    return imaging::Thumbnail(*frame.picture, width, height);
  }
  copy->making = true;
  std::shared_ptr<imaging::Picture> target = FreePicture(*copy, width, height);
  lock.unlock();
  const bool made = target && imaging::ScaleInto(*frame.picture, *target);
  lock.lock();
  copy->making = false;
  if (made) {
    copy->picture = std::move(target);
    copy->sequence = frame.sequence;
    ++copiesMade_;
  }
  changed_.notify_all();
  return made ? copy->picture : nullptr;
}

std::uint64_t FrameStore::ScaledCopiesMade() const {
  std::lock_guard lock(mutex_);
  return copiesMade_;
}

std::shared_ptr<FrameStore::ScaledCopy> FrameStore::CopyFor(int width, int height,
                                                            std::uint32_t now) {
  for (const std::shared_ptr<ScaledCopy>& copy : copies_) {
    if (copy->width == width && copy->height == height) {
      copy->usedTick = now;
      return copy;
    }
  }
  auto copy = std::make_shared<ScaledCopy>();
  copy->width = width;
  copy->height = height;
  copy->usedTick = now;
  if (copies_.size() >= kScaledSizes) {
    // The size unused longest gives way, unless someone is making its copy right now.
    auto oldest = copies_.end();
    for (auto it = copies_.begin(); it != copies_.end(); ++it) {
      if ((*it)->making) continue;
      if (oldest == copies_.end() || now - (*it)->usedTick > now - (*oldest)->usedTick) oldest = it;
    }
    if (oldest != copies_.end()) {
      *oldest = copy;
      return copy;
    }
  }
  copies_.push_back(copy);
  return copy;
}

std::shared_ptr<imaging::Picture> FrameStore::FreePicture(ScaledCopy& copy, int width, int height) {
  for (std::shared_ptr<imaging::Picture>& picture : copy.pool) {
    // Only the pool hands these pictures out, and only under the lock: a count of one cannot
    // grow behind its back. Taking a copy increments the count with acquire ordering, which puts
    // the last reads of the reader that let go of it before the scaler's writes.
    if (picture.use_count() == 1) return picture;
  }
  std::shared_ptr<imaging::Picture> picture(imaging::Picture::Create(width, height));
  if (picture && copy.pool.size() < kPoolPerSize) copy.pool.push_back(picture);
  return picture;
}

void FrameStore::NoteReader(int width, int height) {
  std::unique_lock lock(mutex_);
  const std::uint32_t now = clock_.TickCount();
  // A reader back after its interest lapsed watches anew.
  LapseLocked(now);
  for (Interest& interest : interests_) {
    if (!interest.lapses || interest.width != width || interest.height != height) continue;
    interest.intervalMs = std::clamp(now - interest.lastTick, kShortestIntervalMs, kReaderLingerMs);
    interest.lastTick = now;
    NotifyIfChanged(lock);
    return;
  }
  Interest interest;
  interest.id = nextInterest_++;
  interest.width = width;
  interest.height = height;
  interest.intervalMs = kReaderLingerMs;
  interest.lapses = true;
  interest.lastTick = now;
  interests_.push_back(interest);
  NotifyIfChanged(lock);
}

std::uint64_t FrameStore::AddInterest(const Interest& interest) {
  std::unique_lock lock(mutex_);
  LapseLocked(clock_.TickCount());
  Interest added = interest;
  added.id = nextInterest_++;
  interests_.push_back(added);
  NotifyIfChanged(lock);
  return added.id;
}

void FrameStore::ChangeInterest(std::uint64_t id, int width, int height, std::uint32_t intervalMs) {
  std::unique_lock lock(mutex_);
  for (Interest& interest : interests_) {
    if (interest.id != id) continue;
    interest.width = width;
    interest.height = height;
    interest.intervalMs = intervalMs;
  }
  NotifyIfChanged(lock);
}

void FrameStore::RemoveInterest(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  std::erase_if(interests_, [&](const Interest& interest) { return interest.id == id; });
  NotifyIfChanged(lock);
}

std::uint32_t FrameStore::LapseTick(const Interest& interest) {
  return interest.lastTick + std::max(2 * interest.intervalMs, kReaderLingerMs);
}

void FrameStore::LapseLocked(std::uint32_t now) {
  std::erase_if(interests_, [&](const Interest& interest) {
    return interest.lapses && static_cast<std::int32_t>(now - LapseTick(interest)) >= 0;
  });
  const bool watched = !interests_.empty();
  if (watched && !watched_) watchedSince_ = now;
  watched_ = watched;
}

FrameStore::Demand FrameStore::DemandLocked(std::uint32_t now) {
  LapseLocked(now);
  Demand demand;
  if (!watched_) return demand;
  demand.watched = true;
  demand.intervalMs = platform::kInfinite;
  const bool anyCounts = std::any_of(interests_.begin(), interests_.end(),
                                     [](const Interest& interest) { return interest.sizeCounts; });
  for (const Interest& interest : interests_) {
    demand.intervalMs = std::min(demand.intervalMs, interest.intervalMs);
    if (interest.sizeCounts || !anyCounts) {
      demand.width = std::max(demand.width, interest.width);
      demand.height = std::max(demand.height, interest.height);
    }
    if (interest.lapses) demand.lapseMs = std::min(demand.lapseMs, LapseTick(interest) - now);
  }
  demand.intervalMs = std::max(demand.intervalMs, kShortestIntervalMs);
  return demand;
}

FrameStore::Demand FrameStore::CurrentDemand() {
  std::lock_guard lock(mutex_);
  told_ = DemandLocked(clock_.TickCount());
  return told_;
}

void FrameStore::NotifyIfChanged(std::unique_lock<std::mutex>& lock) {
  const Demand demand = DemandLocked(clock_.TickCount());
  if (demand.watched == told_.watched && demand.intervalMs == told_.intervalMs &&
      demand.width == told_.width && demand.height == told_.height) {
    return;
  }
  told_ = demand;
  lock.unlock();
  {
    std::lock_guard listener(listenerMutex_);
    if (listener_) listener_();
  }
  lock.lock();
}

FrameWatch::FrameWatch(const std::shared_ptr<FrameStore>& store, int width, int height,
                       std::uint32_t intervalMs, bool sizeCounts)
    : sizeCounts_(sizeCounts) {
  Watch(store, width, height, intervalMs);
}

FrameWatch::~FrameWatch() { Reset(); }

FrameWatch::FrameWatch(FrameWatch&& other) noexcept
    : store_(std::move(other.store_)),
      id_(other.id_),
      width_(other.width_),
      height_(other.height_),
      intervalMs_(other.intervalMs_),
      sizeCounts_(other.sizeCounts_) {
  other.id_ = 0;
}

FrameWatch& FrameWatch::operator=(FrameWatch&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  store_ = std::move(other.store_);
  id_ = other.id_;
  width_ = other.width_;
  height_ = other.height_;
  intervalMs_ = other.intervalMs_;
  sizeCounts_ = other.sizeCounts_;
  other.id_ = 0;
  return *this;
}

void FrameWatch::Watch(const std::shared_ptr<FrameStore>& store, int width, int height,
                       std::uint32_t intervalMs) {
  if (store != store_) {
    Reset();
    if (!store) return;
    store_ = store;
    FrameStore::Interest interest;
    interest.width = width;
    interest.height = height;
    interest.intervalMs = intervalMs;
    interest.sizeCounts = sizeCounts_;
    id_ = store_->AddInterest(interest);
  } else if (store_ && (width != width_ || height != height_ || intervalMs != intervalMs_)) {
    store_->ChangeInterest(id_, width, height, intervalMs);
  }
  width_ = width;
  height_ = height;
  intervalMs_ = intervalMs;
}

void FrameWatch::Reset() {
  if (store_) store_->RemoveInterest(id_);
  store_.reset();
  id_ = 0;
}
