#include "tests/dvr/dvr_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dvr/day_file.h"
#include "resources/resource_ids.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/replay_capture_device.h"
#include "ui/dialog_units.h"

namespace dvrtest {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  savedCurrent_ = limit.rlim_cur;
  savedHandler_ = signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = savedCurrent_;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, savedHandler_);
}

FifoGuard::FifoGuard(std::string path) : path_(std::move(path)) {
  made_ = mkfifo(path_.c_str(), 0644) == 0;
  if (!made_) return;
  watch_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    if (cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
    releaseFd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    released_ = true;
  });
}

FifoGuard::~FifoGuard() {
  Finish();
  if (releaseFd_ >= 0) close(releaseFd_);
}

bool FifoGuard::Finish() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
  if (watch_.joinable()) watch_.join();
  return released_;
}

TimerWindow::TimerWindow() : Dialog(resources::IDD_MAIN_WINDOW) {
  Messages().OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
    if (onTimer) onTimer(static_cast<ui::UINT>(id));
    return ui::LRESULT{0};
  });
}

FakeOwner::FakeOwner(ui::ScriptedRenderer& screen, testsupport::VirtualClock& clock)
    : clock_(clock) {
  screen.Start(window);
}

void FakeOwner::StartTimer(ui::UINT id, std::uint32_t periodMs) { window.SetTimer(id, periodMs); }
void FakeOwner::StopTimer(ui::UINT id) { window.KillTimer(id); }

void FakeOwner::SetCameraIndicator(int camera, bool recording, bool playing) {
  lamps[camera] = recording ? 'R' : playing ? 'G' : '-';
}

int FakeOwner::CameraCount() const {
  return cameraCountOverride ? *cameraCountOverride : static_cast<int>(cameras.size());
}

std::shared_ptr<FrameStore> FakeOwner::CameraStore(int camera) {
  framesAsked.push_back(camera);
  if (camera < 0 || camera >= static_cast<int>(cameras.size())) return nullptr;
  return cameras[static_cast<std::size_t>(camera)]->Frames();
}

bool FakeOwner::ChooseRecording(const std::string& folder, std::string& dateText) {
  chosenFolder = folder;
  if (!choice) return false;
  dateText = *choice;
  return true;
}

bool FakeOwner::PreviewSize(int camera, int& width, int& height) const {
  if (camera < 0 || camera > 3) return false;
  const ui::PixelRect r = ui::ToPixels(window.Item(1301 + camera).Rect());
  width = r.width;
  height = r.height;
  return true;
}

void FakeOwner::ShowPicture(int camera, const imaging::Picture& picture,
                            std::vector<ui::PictureText> texts) {
  ShownPicture p;
  p.camera = camera;
  p.width = picture.Width();
  p.height = picture.Height();
  p.pixels.assign(picture.Bits(), picture.Bits() + picture.ByteCount());
  if (!texts.empty()) {
    p.text = texts[0].text;
    p.textX = texts[0].x;
    p.textY = texts[0].y;
  }
  shown.push_back(std::move(p));
}

void FakeOwner::SetTrackbarRange(int max, int lineSize, int pageSize) {
  trackbarMax = max;
  trackbarLine = lineSize;
  trackbarPage = pageSize;
}

void FakeOwner::AddVtestCamera(const std::vector<int>& frames) {
  std::vector<std::filesystem::path> files;
  for (int n : frames) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.jpg", n);
    files.push_back(testpictures::VtestFolder() / name);
  }
  std::unique_ptr<CReplayCaptureDevice> camera = CReplayCaptureDevice::FromJpegFiles(files);
  camera->Run(true);
  cameras.push_back(std::move(camera));
}

void FakeOwner::AddMixedCamera(const std::string& pictures) {
  std::vector<std::unique_ptr<imaging::Picture>> list;
  std::istringstream words(pictures);
  for (std::string word; words >> word;) {
    if (word == "W" || word == "B") {
      list.push_back(testpictures::Uniform(352, 288, word == "W" ? 255 : 0));
    } else {
      list.push_back(testpictures::VtestFrame(std::stoi(word.substr(1)), 352, 288));
    }
  }
  auto camera = std::make_unique<CReplayCaptureDevice>(std::move(list));
  camera->Run(true);
  cameras.push_back(std::move(camera));
}

void FakeOwner::AddVtestCameras(int count, int first, int frames) {
  for (int c = 0; c < count; ++c) {
    std::vector<int> numbers;
    for (int i = 0; i < frames; ++i) numbers.push_back(first + 37 * c + i);
    AddVtestCamera(numbers);
  }
}

DvrTest::DvrTest() {
  screen.OnTimeAdvance([this](std::uint32_t ms) { clock.AdvanceMs(ms); });
  owner.settings.RecordingPath = folder.Folder();
  owner.settings.RecordingCams.reset();
}

std::string DvrTest::TodayFile() {
  return dvr::RecordingFilePath(folder.Folder(), clock.Local());
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<ParsedRecord> ParseDayFile(const std::vector<std::uint8_t>& bytes, std::size_t* rest) {
  std::vector<ParsedRecord> records;
  std::size_t p = 0;
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
  };
  // One record from p; false, leaving p alone, when it is not whole.
  const auto next = [&](ParsedRecord& r) {
    std::size_t q = p;
    const auto have = [&](std::size_t n) { return bytes.size() - q >= n; };
    if (!have(2)) return false;
    r.camera = bytes[q];
    r.type = bytes[q + 1];
    q += 2;
    if (r.type == 1) {
      if (!have(4)) return false;
      const std::uint32_t h = u32(q);
      q += 4;
      if (!have(h)) return false;
      r.header.assign(bytes.begin() + static_cast<long>(q), bytes.begin() + static_cast<long>(q + h));
      q += h;
    } else {
      if (!have(1)) return false;
      r.kind = bytes[q++];
    }
    if (!have(4)) return false;
    const std::uint32_t b = u32(q);
    q += 4;
    if (!have(std::size_t{b} + 3)) return false;
    r.body.assign(bytes.begin() + static_cast<long>(q), bytes.begin() + static_cast<long>(q + b));
    q += b;
    r.hour = bytes[q];
    r.minute = bytes[q + 1];
    r.second = bytes[q + 2];
    p = q + 3;
    return true;
  };
  for (ParsedRecord r; next(r); r = {}) records.push_back(std::move(r));
  if (rest != nullptr) *rest = bytes.size() - p;
  return records;
}

std::string Layout(const std::vector<ParsedRecord>& records) {
  std::string text;
  for (const auto& r : records) {
    if (!text.empty()) text += ' ';
    text += (r.type == 1 ? 'S' : 'N');
    text += static_cast<char>('0' + r.camera);
  }
  return text;
}

}  // namespace dvrtest
