// A phone starts and stops the recording of the camera it watches on the real server; the day
// file is read back by a reader of this test's own, record by record, byte by byte.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/ip_camera_list.h"
#include "imaging/jpeg.h"
#include "shell/settings_store.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/ui_script.h"
#include "tests/e2e/virtual_display.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"
#include "ui/dialog_units.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr int kRecordedWidth = 352;
constexpr int kRecordedHeight = 288;
constexpr std::size_t kMaxHeader = 4096;
constexpr std::size_t kMaxFrame = 131072;

// One record of a day file: type 1 starts a camera's stream, any other type is its next frame.
struct Record {
  int camera = 0;
  int type = 0;
  int kind = 0;  // next frames: 1 full, 0 difference
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
  int hour = 0, minute = 0, second = 0;
};

struct DayFile {
  std::vector<Record> records;
  bool whole = false;  // the last record ends exactly at the end of the file
  std::uintmax_t wholeBytes = 0;  // where the last complete record ends
  std::string fault;   // a record that breaks the format's limits
};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

DayFile ReadDayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DayFile file;
  std::size_t at = 0;
  const auto take = [&](std::size_t count, std::vector<std::uint8_t>* into) {
    if (b.size() - at < count) return false;
    if (into) into->assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
    return true;
  };
  while (at < b.size()) {
    Record r;
    const std::size_t begin = at;
    if (!take(2, nullptr)) break;
    r.camera = b[begin];
    r.type = b[begin + 1];
    if (r.camera > 5) {
      file.fault = "camera index " + std::to_string(r.camera) + " at " + std::to_string(begin);
      return file;
    }
    std::size_t headerLength = 0;
    if (r.type == 1) {
      if (!take(4, nullptr)) break;
      headerLength = Le32(b, at - 4);
      if (headerLength > kMaxHeader) {
        file.fault = "header length " + std::to_string(headerLength) + " at " + std::to_string(begin);
        return file;
      }
      if (!take(headerLength, &r.header)) break;
    } else {
      if (!take(1, nullptr)) break;
      r.kind = b[at - 1];
    }
    if (!take(4, nullptr)) break;
    const std::size_t bodyLength = Le32(b, at - 4);
    if (bodyLength > kMaxFrame) {
      file.fault = "body length " + std::to_string(bodyLength) + " at " + std::to_string(begin);
      return file;
    }
    if (!take(bodyLength, &r.body) || !take(3, nullptr)) break;
    r.hour = b[at - 3];
    r.minute = b[at - 2];
    r.second = b[at - 1];
    file.records.push_back(std::move(r));
    file.wholeBytes = at;
    if (at == b.size()) file.whole = true;
  }
  if (b.empty()) file.whole = true;
  return file;
}

// The recording runs of a file: each begins with its start records. The runs point into `file`.
std::vector<std::vector<const Record*>> Runs(const DayFile& file) {
  std::vector<std::vector<const Record*>> runs;
  bool inStarts = false;
  for (const Record& r : file.records) {
    if (r.type == 1 && !inStarts) runs.emplace_back();
    inStarts = r.type == 1;
    if (!runs.empty()) runs.back().push_back(&r);
  }
  return runs;
}

std::size_t NextFrames(const std::vector<const Record*>& run) {
  std::size_t count = 0;
  for (const Record* r : run) count += r->type != 1 ? 1 : 0;
  return count;
}

// One network camera serving test frame 1 at 10 frames a second. Its pictures are made by
// Start, which a test calls once it knows the recorded frames are there.
class SceneCamera {
 public:
  bool Start(std::string& why) {
    const auto frame = testpictures::VtestFrame(1, 768, 576);
    if (frame) scene_.emplace(std::vector<const imaging::Picture*>{frame.get()});
    if (!scene_ || !scene_->Written()) {
      why = "the camera's pictures could not be written";
      return false;
    }
    return cameras_.Start({scene_->Path()}, 10, why);
  }
  IPCameraList List() const { return cameras_.List(); }

 private:
  std::optional<e2e::PictureFolder> scene_;
  e2e::NetworkCameras cameras_;
};

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(camera_.Start(why)) << why;
    ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Recording");
    settings.RecordingCams.reset();  // the phone's request picks the camera
    if (recordOnStart_) settings.RecordingCams.set(0);
    settings.RecordOnStart = recordOnStart_;
    settings.RecordingFrameRate = 100;
    settings.RecordingPath = recordings_.Path().string() + "/";
    ASSERT_TRUE(server_.Start(settings, camera_.List()));
    ASSERT_TRUE(WaitServing()) << server_.Output();
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  static bool WaitServing() { return e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort); }

  void Command(const std::string& command) {
    const auto run = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "3", "--command", command + "@1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string message;
    EXPECT_TRUE(e2e::SummaryHolds(run.summary, "commands=1", message)) << message << "\n" << run.output;
  }

  std::optional<std::filesystem::path> DayFilePath() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(recordings_.Path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 17 && name.ends_with("LOCAL.dat")) return entry.path();
    }
    return std::nullopt;
  }

  // Waits until the file's last run holds at least `frames` next-frame records.
  bool WaitRecorded(std::size_t runs, std::size_t frames) const {
    return testsupport::WaitUntil(
        [&] {
          const auto path = DayFilePath();
          if (!path) return false;
          const DayFile file = ReadDayFile(*path);
          const auto found = Runs(file);
          return found.size() >= runs && NextFrames(found[runs - 1]) >= frames;
        },
        20000);
  }

  bool recordOnStart_ = false;
  // The day file as a kill -9 left it.
  struct Killed {
    std::filesystem::path path;
    DayFile file;
    std::size_t kept = 0;  // the records left whole
  };
  // Kills the server and, with `tear`, cuts the day file inside its last complete record, the
  // tear a power loss leaves.
  void Kill(bool tear, Killed& killed) {
    constexpr std::uintmax_t kTear = 100;  // well inside a recorded frame's record
    server_.Signal(SIGKILL);
    ASSERT_EQ(server_.Wait(20000), -SIGKILL);
    const auto path = DayFilePath();
    ASSERT_TRUE(path);
    killed.path = *path;
    killed.file = ReadDayFile(*path);
    ASSERT_TRUE(killed.file.fault.empty()) << killed.file.fault;
    if (tear) std::filesystem::resize_file(*path, killed.file.wholeBytes - kTear);
    killed.kept = killed.file.records.size() - (tear ? 1 : 0);
  }
  // Every record the kill left whole is there, then the whole next run, the file's `runs`th,
  // to the end of the file.
  void ExpectRecordedOn(const Killed& killed, std::size_t runs) {
    const DayFile file = ReadDayFile(killed.path);
    ASSERT_TRUE(file.fault.empty()) << file.fault;
    EXPECT_TRUE(file.whole);
    ASSERT_GT(file.records.size(), killed.kept);
    for (std::size_t i = 0; i < killed.kept; ++i) {
      EXPECT_EQ(file.records[i].body, killed.file.records[i].body) << "record " << i;
    }
    const auto found = Runs(file);
    ASSERT_EQ(found.size(), runs);
    EXPECT_EQ(found.back()[0], &file.records[killed.kept]);
    EXPECT_GE(NextFrames(found.back()), 5u);
    for (const auto& run : found) EXPECT_EQ(run[0]->camera, 0);
    std::printf("figures: %zu records kept, %zu in all\n", killed.kept, file.records.size());
  }

  SceneCamera camera_;
  e2e::TempFolder recordings_;
  e2e::ServerUnderTest server_;
};

TEST_F(Recording, PhoneStartsAndStopsTheDayFile) {
  Command("STARTRE");
  ASSERT_TRUE(WaitRecorded(1, 5)) << server_.Output();
  Command("STOPREC");
  const auto path = DayFilePath();
  ASSERT_TRUE(path);
  const auto stopped = std::filesystem::file_size(*path);
  // A phone's whole conversation later the file has not grown.
  const auto later = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "20"});
  ASSERT_EQ(later.exitCode, 0) << later.output;
  EXPECT_EQ(std::filesystem::file_size(*path), stopped);

  const DayFile file = ReadDayFile(*path);
  ASSERT_TRUE(file.fault.empty()) << file.fault;
  EXPECT_TRUE(file.whole);
  const auto runs = Runs(file);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GE(runs[0].size(), 6u);
  // The phone watched camera 0: one stream, its start record first.
  const Record& start = *runs[0][0];
  EXPECT_EQ(start.camera, 0);
  EXPECT_EQ(start.type, 1);
  ASSERT_GE(start.header.size(), 4u);
  EXPECT_EQ(start.header[0], 0xFF);
  EXPECT_EQ(start.header[1], 0xD8);
  EXPECT_EQ(start.header[start.header.size() - 2], 0xFF);
  EXPECT_EQ(start.header[start.header.size() - 1], 0xDA);
  EXPECT_LE(start.hour, 23);
  EXPECT_LE(start.minute, 59);
  EXPECT_LE(start.second, 59);

  std::vector<std::uint8_t> jpeg = start.header;
  jpeg.insert(jpeg.end(), start.body.begin(), start.body.end());
  const auto picture = imaging::DecodeJpeg(jpeg);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), kRecordedWidth);
  ASSERT_EQ(picture->Height(), kRecordedHeight);
  const double psnr = testpictures::Psnr(*testpictures::VtestFrame(1, kRecordedWidth, kRecordedHeight), *picture);
  EXPECT_GE(psnr, 25.0);
  std::printf("figures: recorded start frame psnr=%.2f dB, %zu bytes\n", psnr, jpeg.size());

  std::size_t bytes = 0;
  for (std::size_t i = 1; i < runs[0].size(); ++i) {
    const Record& next = *runs[0][i];
    EXPECT_EQ(next.camera, 0);
    EXPECT_EQ(next.type, 0);
    EXPECT_TRUE(next.kind == 0 || next.kind == 1) << next.kind;
    bytes += next.body.size() + 10;
    if (next.kind == 1) {
      std::vector<std::uint8_t> full = start.header;
      full.insert(full.end(), next.body.begin(), next.body.end());
      const auto decoded = imaging::DecodeJpeg(full);
      ASSERT_TRUE(decoded) << "record " << i;
      EXPECT_EQ(decoded->Width(), kRecordedWidth);
    }
  }
  std::printf("figures: %zu next-frame records, %.0f bytes a record\n", runs[0].size() - 1,
              static_cast<double>(bytes) / static_cast<double>(runs[0].size() - 1));
}

TEST_F(Recording, KilledWhileRecordingTheNextRunStillPlays) {
  // The file as the kill left it, which may or may not end inside a record; or cut inside its last
  // complete record, the tear a power loss leaves.
  struct KillCase {
    const char* name;
    bool tear;
  };
  const KillCase cases[] = {{"as killed", false}, {"torn last record", true}};
  std::size_t runsBefore = 0;
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Command("STARTRE");
    ASSERT_TRUE(WaitRecorded(runsBefore + 1, 5)) << server_.Output();
    Killed killed;
    ASSERT_NO_FATAL_FAILURE(Kill(c.tear, killed));

    ASSERT_TRUE(server_.Restart());
    ASSERT_TRUE(WaitServing()) << server_.Output();
    Command("STARTRE");
    ASSERT_TRUE(WaitRecorded(runsBefore + 2, 5)) << server_.Output();
    Command("STOPREC");
    ASSERT_EQ(server_.Stop(), 0) << server_.Output();
    ASSERT_NO_FATAL_FAILURE(ExpectRecordedOn(killed, runsBefore + 2));
    runsBefore += 2;

    ASSERT_TRUE(server_.Restart());
    ASSERT_TRUE(WaitServing()) << server_.Output();
  }
}

// Waits until a day file in `folder` holds a first run of at least `frames` next-frame records;
// its path, or the reason it did not come.
bool WaitFirstRun(const std::filesystem::path& folder, std::size_t frames, std::filesystem::path& path,
                  std::string& why) {
  const bool recorded = testsupport::WaitUntil(
      [&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) path = entry.path();
        if (path.empty()) return false;
        const DayFile file = ReadDayFile(path);
        const auto runs = Runs(file);
        return !runs.empty() && NextFrames(runs[0]) >= frames;
      },
      30000);
  if (!recorded) why = path.empty() ? "no day file in " + folder.string() : "too few records in " + path.string();
  return recorded;
}

// A new user's first recording, in the real windows on an X display of the test's own: the
// program starts without any camera, a network camera is added through "IP Cameras" > "Add
// IP Camera", and Record records it into the day file.
class RecordingFromTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why) || !display_.Start(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(camera_.Start(why)) << why;
  }

  // The centre of a main-window control, in pixels from the window's top left corner (its menu
  // bar above the controls).
  bool ControlCentre(const std::string& window, int control, int& x, int& y) const {
    const resources::DialogTemplate* t = resources::FindDialogTemplate(resources::IDD_MAIN_WINDOW);
    if (t == nullptr) return false;
    int width = 0;
    int height = 0;
    if (!display_.WindowSize(window, width, height)) return false;
    const int menuBar = height - ui::ToPixels({0, 0, t->width, t->height}).height;
    for (const auto& c : t->controls) {
      if (c.id != control) continue;
      const ui::PixelRect r = ui::ToPixels(c.rect);
      x = r.x + r.width / 2;
      y = menuBar + r.y + r.height / 2;
      return true;
    }
    return false;
  }

  e2e::VirtualDisplay display_;
  SceneCamera camera_;
  e2e::TempFolder recordings_;
  e2e::ServerUnderTest server_;
};

TEST_F(RecordingFromTheWindow, CameraAddedInTheDialogsIsRecorded) {
  using e2e::Step;
  using resources::IDD_IPCAM_EDIT;
  const e2e::UiScript script({
      Step(IDD_IPCAM_EDIT, "type 1034 127.0.0.1"),
      Step(IDD_IPCAM_EDIT, "type 1061 8101"),
      Step(IDD_IPCAM_EDIT, "type 1317 /login.cgi"),
      Step(IDD_IPCAM_EDIT, "type 1318 /showimg_pda.cgi"),
      Step(IDD_IPCAM_EDIT, "click 1"),
  });
  ServerSettings settings = e2e::DirectModeSettings("123456789012345", "e2e-secret", "First recording");
  settings.RecordingCams.reset().set(0);
  settings.RecordingFrameRate = 100;
  settings.RecordingPath = recordings_.Path().string() + "/";
  ASSERT_TRUE(server_.Start(settings, {"QT_QPA_PLATFORM=xcb", script.Environment(),
                                       std::string("LSAN_OPTIONS=suppressions=") + ORVELO_X11_LEAK_SUPPRESSIONS}));
  const e2e::WindowMatch noCamera{"^No Video Capture Hardware$"};
  const e2e::WindowMatch mainWindow{"^Orvelo Server$"};
  const e2e::WindowMatch cameraDialog{"^IP camera settings$"};
  const auto box = display_.WaitForWindows(noCamera);
  ASSERT_FALSE(box.empty()) << server_.Output();
  ASSERT_TRUE(display_.PressKeys(box.back(), {"Return"}));
  // Keys pressed while the box is still closing may go to it and be lost.
  ASSERT_TRUE(display_.WaitForNoWindow(noCamera)) << server_.Output();
  const auto main = display_.WaitForWindows(mainWindow);
  ASSERT_FALSE(main.empty()) << server_.Output();
  // "IP Cameras" is the menu after "&Settings"; "Add &IP Camera" its first item.
  ASSERT_TRUE(display_.PressKeys(main.back(), {"alt+s", "Right", "i"}));
  ASSERT_TRUE(server_.WaitShown(IDD_IPCAM_EDIT)) << server_.Output();
  ASSERT_TRUE(display_.WaitForNoWindow(cameraDialog)) << server_.Output();
  int x = 0;
  int y = 0;
  ASSERT_TRUE(ControlCentre(main.back(), 1024, x, y));
  ASSERT_TRUE(display_.Click(main.back(), x, y));

  std::filesystem::path path;
  std::string why;
  ASSERT_TRUE(WaitFirstRun(recordings_.Path(), 5, path, why)) << why << "\n" << server_.Output();
  EXPECT_EQ(server_.Stop(), 0) << server_.Output();

  const DayFile file = ReadDayFile(path);
  ASSERT_TRUE(file.fault.empty()) << file.fault;
  EXPECT_TRUE(file.whole);
  const auto runs = Runs(file);
  ASSERT_EQ(runs.size(), 1u);
  for (const Record* r : runs[0]) EXPECT_EQ(r->camera, 0);
  const Record& start = *runs[0][0];
  ASSERT_EQ(start.type, 1);
  std::vector<std::uint8_t> jpeg = start.header;
  jpeg.insert(jpeg.end(), start.body.begin(), start.body.end());
  const auto picture = imaging::DecodeJpeg(jpeg);
  ASSERT_TRUE(picture);
  const double psnr = testpictures::Psnr(*testpictures::VtestFrame(1, kRecordedWidth, kRecordedHeight), *picture);
  EXPECT_GE(psnr, 25.0);
  std::printf("figures: first recording after adding a camera: %zu next-frame records, start frame psnr=%.2f dB\n",
              NextFrames(runs[0]), psnr);
}

// An installed program: its executable's folder is one the user may not write (here a read-only
// mount, which stops root too, in a mount namespace of the test's own), so the first run puts
// the recordings in $HOME/.local/share/orvelo/data/, in a home that has no .local yet. The
// user's first Record makes that folder with its parents and records there.
class InstalledFirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    programFolder_ = std::filesystem::path(ORVELO_SERVER_PATH).parent_path().string();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(programFolder_.c_str(), programFolder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "a mount namespace needs root (or CAP_SYS_ADMIN)";
    }
    mounted_ = true;
    ASSERT_EQ(::mount(nullptr, programFolder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    ASSERT_TRUE(camera_.Start(why)) << why;
    // The program reads its home from the environment it inherits.
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    ::setenv("HOME", home_.Path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    savedMask_ = ::umask(022);
  }

  void TearDown() override {
    if (!mounted_) return;
    ::umask(savedMask_);
    ::unsetenv("HOME");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    ::umount2(programFolder_.c_str(), MNT_DETACH);
  }

  std::string programFolder_;
  bool mounted_ = false;
  std::vector<std::pair<std::string, std::string>> saved_;
  mode_t savedMask_ = 022;
  SceneCamera camera_;
  e2e::TempFolder home_;
  e2e::ServerUnderTest server_;
};

TEST_F(InstalledFirstRun, FirstRecordMakesTheDataFolderAndRecords) {
  using e2e::Step;
  using namespace resources;
  const e2e::UiScript firstRun({
      Step(IDD_SERVER_PASSWORD, "type 1040 first-run secret"),
      Step(IDD_SERVER_PASSWORD, "type 1042 first-run secret"),
      Step(IDD_SERVER_PASSWORD, "click 1"),
      Step(IDD_ROUTER_INFO, "click 1"),
      Step(IDD_ACCESS_SETTINGS, "click 1011"),
      Step(IDD_ACCESS_SETTINGS, "type 1014 356938035643809"),
      Step(IDD_ACCESS_SETTINGS, "click 1035"),
      Step(IDD_ACCESS_SETTINGS, "click 1"),
  });
  ASSERT_TRUE(server_.StartFirstRun({firstRun.Environment()}));
  ASSERT_TRUE(server_.WaitShown(IDD_MAIN_WINDOW)) << server_.Output();
  ASSERT_EQ(server_.Stop(), 0) << server_.Output();
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / ".local"));
  // The camera and the rate the user then sets (every camera is enabled for recording at first),
  // and the first Record.
  {
    ServerSettings settings;
    IPCameraList none;
    ASSERT_TRUE(LoadSettings(settings, none, [](ServerSettings&) { return false; }));
    ASSERT_EQ(settings.RecordingPath, home_.Path().string() + "/.local/share/orvelo/data/");
    ASSERT_TRUE(settings.RecordingCams.test(0));
    settings.RecordingFrameRate = 100;  // the fastest rate "DVR Settings" offers is 40 ms
    ASSERT_TRUE(SaveSettings(settings, camera_.List()));
  }
  const e2e::UiScript record({Step(IDD_MAIN_WINDOW, "click 1024")});
  ASSERT_TRUE(server_.Restart({record.Environment()}));
  ASSERT_TRUE(server_.WaitShown(IDD_MAIN_WINDOW)) << server_.Output();
  const std::filesystem::path data = home_.Path() / ".local/share/orvelo/data";
  std::filesystem::path path;
  std::string why;
  ASSERT_TRUE(WaitFirstRun(data, 3, path, why)) << why << "\n" << server_.Output();
  EXPECT_EQ(server_.Output().find("ui-script: cannot"), std::string::npos) << server_.Output();
  EXPECT_EQ(server_.Output().find("File error"), std::string::npos) << server_.Output();
  for (const char* level : {".local", ".local/share", ".local/share/orvelo", ".local/share/orvelo/data"}) {
    struct stat st {};
    ASSERT_EQ(::stat((home_.Path() / level).c_str(), &st), 0) << level;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << level;
  }
  const DayFile file = ReadDayFile(path);
  ASSERT_TRUE(file.fault.empty()) << file.fault;
  const auto runs = Runs(file);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0][0]->type, 1);
  EXPECT_EQ(runs[0][0]->camera, 0);
  EXPECT_EQ(server_.Stop(), 0) << server_.Output();
}

class RecordingOnStart : public Recording {
 protected:
  RecordingOnStart() { recordOnStart_ = true; }
};

// With "Record when the server starts" set nobody asks for a run: each start makes one. Killed
// in the middle of a record, the next start cuts the torn tail and goes on in the same day file.
TEST_F(RecordingOnStart, AKilledServerRecordsOnInTheSameDayFileOnceStartedAgain) {
  ASSERT_TRUE(WaitRecorded(1, 5)) << server_.Output();
  Killed killed;
  ASSERT_NO_FATAL_FAILURE(Kill(true, killed));
  ASSERT_TRUE(server_.Restart());
  ASSERT_TRUE(WaitServing()) << server_.Output();
  ASSERT_TRUE(WaitRecorded(2, 5)) << server_.Output();
  ASSERT_EQ(server_.Stop(), 0) << server_.Output();
  EXPECT_EQ(DayFilePath(), killed.path);
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedOn(killed, 2));

  // For the fixture's own stop.
  ASSERT_TRUE(server_.Restart());
  ASSERT_TRUE(WaitServing()) << server_.Output();
}

}  // namespace
