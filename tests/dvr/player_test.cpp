#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dvr/day_file.h"
#include "dvr/dvr_player.h"
#include "dvr/dvr_recorder.h"
#include "dvr/playback_index.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/imaging/test_pictures.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::Layout;
using dvrtest::ParseDayFile;
using dvrtest::ShownPicture;

class PlayerTest : public dvrtest::DvrTest {
 protected:
  void SetUp() override { SKIP_WITHOUT_VTEST(); }

  // Records `ticks` ticks of the owner's cameras (bits as set) as one run.
  void Record(int ticks) {
    CDVRRecorder recorder(owner);
    owner.window.onTimer = [&](ui::UINT id) {
      if (id == resources::IDT_RECORDER) recorder.OnRecordTimer();
    };
    ASSERT_TRUE(recorder.StartRecording(100));
    Advance(100 * static_cast<std::uint32_t>(ticks));
    recorder.StopRecording();
    owner.window.onTimer = nullptr;
  }
  // Starts playing today's file with `player`, its timer wired to the window.
  bool Play(CDVRPlayer& p) {
    owner.window.onTimer = [&p](ui::UINT id) {
      if (id == resources::IDT_PLAYER) p.OnPlayTimer();
    };
    owner.onEnded = [&p] { p.StopPlayback(); };
    owner.choice = dvr::RecordingDateText(std::filesystem::path(TodayFile()).filename().string());
    return p.StartPlayback();
  }
  // One player tick: the pictures it showed.
  std::vector<ShownPicture> Tick(CDVRPlayer& p) {
    owner.shown.clear();
    Advance(static_cast<std::uint32_t>(p.Period() == 0 ? 10 : p.Period()));
    return owner.shown;
  }
  static std::string Cameras(const std::vector<ShownPicture>& shown) {
    std::string text;
    for (const auto& s : shown) text += static_cast<char>('0' + s.camera);
    return text;
  }
};

// Cameras 0 and 1 per tick: each player tick shows both, scaled to the preview window, with
// the time at the window's bottom right; the last tick's end stops playback at the next tick.
TEST_F(PlayerTest, ShowsEveryCameraOfATickAndStopsAfterTheLastRecord) {
  owner.AddVtestCameras(2, 1, 4);
  owner.settings.RecordingCams.set(0).set(1);
  clock.SetLocal({2026, 12, 21, 1, 9, 8, 7, 0});
  Record(3);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(owner.chosenFolder, folder.Folder());
  const auto size = static_cast<int>(std::filesystem::file_size(TodayFile()));
  EXPECT_EQ(owner.trackbarMax, size / 8192);
  EXPECT_EQ(owner.trackbarLine, size / 81920);
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 1000u);
  const auto first = Tick(player);
  ASSERT_EQ(Cameras(first), "01");
  EXPECT_EQ(first[0].width, 326);
  EXPECT_EQ(first[0].height, 245);
  EXPECT_EQ(first[0].text, "09:08:07");
  EXPECT_EQ(first[0].textX, 326 - 58);
  EXPECT_EQ(first[0].textY, 245 - 26);
  EXPECT_EQ(owner.lamps, (std::map<int, char>{{0, 'G'}, {1, 'G'}, {2, '-'}, {3, '-'}}));
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Cameras(Tick(player)), "01") << tick;
  EXPECT_EQ(owner.ended, 0);
  EXPECT_EQ(owner.trackbarPos, size / 8192);
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(owner.ended, 1);
}

// A single recorded camera: every record is its own tick.
TEST_F(PlayerTest, SingleCameraShowsOnePicturePerTick) {
  owner.AddVtestCameras(3, 1, 4);
  owner.settings.RecordingCams.set(2);
  Record(2);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Cameras(Tick(player)), "2") << tick;
  Tick(player);
  EXPECT_EQ(owner.ended, 1);
}

// A run killed inside its last record, then a new run: the player plays both to the end.
TEST_F(PlayerTest, PlaysBothRunsAroundATornTail) {
  owner.AddVtestCameras(1, 1, 4);
  owner.settings.RecordingCams.set(0);
  Record(3);
  std::filesystem::resize_file(TodayFile(), std::filesystem::file_size(TodayFile()) - 7);
  Record(2);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  for (int tick = 0; tick < 6; ++tick) EXPECT_EQ(Cameras(Tick(player)), "0") << tick;
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(owner.ended, 1);
  EXPECT_TRUE(boxes.Shown().empty());
}

// A real day file with a megabyte of zeros after it, as a crash of the file system can leave
// it: played to its last real record and then stopped, with no message; the zeros take no
// room in the index.
TEST_F(PlayerTest, ZeroFilledTailPlaysToTheLastRealRecordAndStops) {
  owner.AddVtestCameras(1, 1, 6);
  owner.settings.RecordingCams.set(0);
  Record(5);
  const auto recorded = ParseDayFile(FileBytes(TodayFile()));
  ASSERT_EQ(recorded.size(), 6u);
  std::ofstream(TodayFile(), std::ios::binary | std::ios::app) << std::string(1 << 20, '\0');
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(player.Index().TickCount(), recorded.size());
  for (std::size_t tick = 0; tick < recorded.size(); ++tick) EXPECT_EQ(Cameras(Tick(player)), "0") << tick;
  // The zeros end the file as a torn record does: one tick finds them, the next stops.
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(owner.ended, 1);
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Stopped);
  EXPECT_TRUE(boxes.Shown().empty());
}

// A day, at 1500 ticks a minute, has at most 2,160,000 ticks; a file of more (1-byte bodies,
// which no recorder writes) is indexed up to there, and a seek past it still reaches the end.
TEST_F(PlayerTest, IndexHoldsNoMoreTicksThanADayCanHave) {
  const std::size_t ticks = dvr::PlaybackIndex::kMaxTicks + 3;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(ticks * 11);
  const std::uint8_t body = 0x42;
  for (std::size_t i = 0; i < ticks; ++i) dvr::AppendNextFrameRecord(bytes, 0, 0, {&body, 1}, {1, 2, 3});
  std::ofstream(TodayFile(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(player.Index().TickCount(), dvr::PlaybackIndex::kMaxTicks);
  EXPECT_EQ(player.Index().End(), static_cast<std::int64_t>(dvr::PlaybackIndex::kMaxTicks * 11));
  player.PausePlayback();
  player.SeekTo(static_cast<std::int64_t>((ticks - 1) * 11));
  EXPECT_EQ(player.Position(), static_cast<std::int64_t>((ticks - 1) * 11));
  Tick(player);
  Tick(player);
  EXPECT_EQ(owner.ended, 1);
}

// Frames that do not decode, all through a file: the message once per playback, not once a tick.
TEST_F(PlayerTest, ADecodingErrorIsShownOncePerPlayback) {
  owner.AddVtestCameras(1, 1, 6);
  owner.settings.RecordingCams.set(0);
  Record(5);
  std::vector<std::uint8_t> bytes = FileBytes(TodayFile());
  const auto records = ParseDayFile(bytes);
  // Every next-frame body overwritten in its middle, where the JPEG's data is.
  std::size_t at = 13 + records[0].header.size() + records[0].body.size();
  for (std::size_t i = 1; i < records.size(); ++i) {
    std::fill_n(bytes.begin() + static_cast<long>(at + 7 + records[i].body.size() / 4), 64, 0x00);
    at += 10 + records[i].body.size();
  }
  std::ofstream(TodayFile(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CDVRPlayer player(owner);
  for (std::size_t playback = 1; playback <= 2; ++playback) {
    ASSERT_TRUE(Play(player));
    for (std::size_t tick = 0; tick <= records.size(); ++tick) Tick(player);
    EXPECT_EQ(owner.ended, static_cast<int>(playback));
    ASSERT_EQ(boxes.Count(), playback);
    EXPECT_EQ(boxes.Shown().back().text, "Error opening image on frame decoding.");
  }
}

// A link, a FIFO or a folder under the chosen date's name is not played: the file's message,
// at once (a FIFO must not wait for a writer), and nothing is read through a link.
TEST_F(PlayerTest, ChosenNameThatIsNoRegularFileIsNotPlayed) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  Record(2);
  const std::string recording = TodayFile();
  const std::string path = folder.Folder() + "01022003LOCAL.dat";
  owner.choice = "01/02/2003";
  CDVRPlayer player(owner);
  const auto expectRefused = [&] {
    const std::size_t shown = boxes.Count();
    EXPECT_FALSE(player.StartPlayback());
    EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Stopped);
    EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 0u);
    ASSERT_EQ(boxes.Count(), shown + 1);
    EXPECT_EQ(boxes.Shown().back().text, "File error: " + path);
  };
  std::filesystem::create_symlink(recording, path);
  expectRefused();
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  expectRefused();
  std::filesystem::remove(path);
  dvrtest::FifoGuard fifo(path);
  ASSERT_TRUE(fifo.Made());
  expectRefused();
  EXPECT_FALSE(fifo.Finish()) << "playback waited in open()";
}

TEST_F(PlayerTest, FasterAndSlowerHalveAndDoubleTheirPeriodKeptAcrossPlaybacks) {
  owner.AddVtestCameras(1, 1, 2);
  owner.settings.RecordingCams.set(0);
  Record(1);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  std::vector<int> periods;
  for (int i = 0; i < 10; ++i) {
    player.PlayFaster();
    periods.push_back(player.Period());
  }
  EXPECT_EQ(periods, (std::vector<int>{500, 250, 125, 62, 31, 15, 7, 3, 1, 0}));
  player.PlayFaster();
  EXPECT_EQ(player.Period(), 0);
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 10u);  // the shortest the timer allows
  periods.clear();
  for (int i = 0; i < 15; ++i) {
    player.PlaySlower();
    periods.push_back(player.Period());
  }
  EXPECT_EQ(periods, (std::vector<int>{10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240,
                                       20480, 40960, 60000, 60000}));
  player.PlayFaster();
  player.StopPlayback();
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 0u);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 30000u);
}

// Back to 0 and released: the file plays again from its first tick, the same pictures.
TEST_F(PlayerTest, SeekToZeroReplaysFromTheFirstTick) {
  owner.AddVtestCameras(2, 1, 5);
  owner.settings.RecordingCams.set(0).set(1);
  Record(4);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  const auto first = Tick(player);
  Tick(player);
  Tick(player);
  player.PausePlayback();
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Paused);
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 0u);
  player.SeekTo(0);
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Running);
  const auto again = Tick(player);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].pixels, first[i].pixels);
}

// The pictures after an indexed seek are those after a pass over the whole file, byte for byte,
// on a file of several runs with full and difference frames, at every kind of offset.
TEST_F(PlayerTest, IndexedSeekShowsWhatTheLinearPassShows) {
  // Jumps between white, black and the scene make full frames, neighbours difference frames.
  owner.AddMixedCamera("v1 v2 W B W v3 v4 v5 B W v6");
  owner.AddMixedCamera("v50 W v51 v52 B W v53 v54");
  owner.settings.RecordingCams.set(0).set(1);
  Record(6);
  owner.settings.RecordingCams.reset().set(1);
  Record(5);
  owner.settings.RecordingCams.set(0);
  Record(7);
  const auto records = ParseDayFile(FileBytes(TodayFile()));
  int fullFrames = 0;
  int differenceFrames = 0;
  for (const auto& r : records) (r.kind == 1 ? fullFrames : differenceFrames) += r.type == 0;
  ASSERT_GE(fullFrames, 6);
  ASSERT_GE(differenceFrames, 6);

  // Offsets: the start, inside the first record, the starts of records all over the file (in
  // and between ticks, at run starts) and the byte after them, the end, and beyond.
  std::vector<std::int64_t> offsets = {0, 1};
  std::int64_t position = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    position += static_cast<std::int64_t>(r.type == 1 ? 13 + r.header.size() : 10) +
                static_cast<std::int64_t>(r.body.size());
    if (i % 3 == 0 || r.type == 1) {
      offsets.push_back(position);
      offsets.push_back(position + 1);
    }
  }
  offsets.push_back(position + 100000);

  CDVRPlayer indexed(owner);
  CDVRPlayer linear(owner);
  for (const std::int64_t offset : offsets) {
    std::vector<std::vector<ShownPicture>> seen[2];
    for (int which = 0; which < 2; ++which) {
      CDVRPlayer& p = which == 0 ? indexed : linear;
      ASSERT_TRUE(Play(p));
      Tick(p);  // some state before the seek, as a user would have
      p.PausePlayback();
      if (which == 0) p.SeekTo(offset); else p.SeekLinear(offset);
      seen[which].push_back({});
      for (int tick = 0; tick < 3; ++tick) seen[which].push_back(Tick(p));
      seen[which].front().push_back({0, 0, 0, {}, std::to_string(p.Position()), 0, 0});
      p.StopPlayback();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (std::size_t t = 0; t < seen[0].size(); ++t) {
      ASSERT_EQ(seen[0][t].size(), seen[1][t].size()) << "offset " << offset << " tick " << t;
      for (std::size_t i = 0; i < seen[0][t].size(); ++i) {
        EXPECT_EQ(seen[0][t][i].camera, seen[1][t][i].camera);
        EXPECT_TRUE(seen[0][t][i].pixels == seen[1][t][i].pixels)
            << "offset " << offset << " tick " << t << " picture " << i;
        EXPECT_EQ(seen[0][t][i].text, seen[1][t][i].text);
      }
    }
  }
}

// Hand-made files: records of cameras 4 and 5 are decoded but not drawn, a next-frame record
// of a camera without a start record is skipped, damaged lengths end playback.
class CraftedFileTest : public PlayerTest {
 protected:
  // A start record and following frames of camera `camera` from the codec.
  void AppendStream(std::vector<std::uint8_t>& out, std::uint8_t camera, int frames) {
    FrameEncoder& encoder = *encoder_;
    encoder.m_width = 352;
    encoder.m_height = 288;
    encoder.m_byteCount = 352 * 288 * 3;
    encoder.m_quality = 75;
    std::vector<std::uint8_t> header(4096), body(131072);
    std::int32_t h = 0, b = 0;
    auto picture = testpictures::VtestFrame(10 + camera, 352, 288);
    ASSERT_EQ(encoder.EncodeStartFrame(*picture, body, b, header, h), S_OK);
    dvr::AppendStartRecord(out, camera, {header.data(), std::size_t(h)}, {body.data(), std::size_t(b)}, {1, 2, 3});
    for (int i = 0; i < frames; ++i) {
      auto next = testpictures::VtestFrame(11 + camera + i, 352, 288);
      std::uint8_t kind = 0;
      ASSERT_EQ(encoder.EncodeNextFrame(*next, body, b, kind), S_OK);
      dvr::AppendNextFrameRecord(out, camera, kind, {body.data(), std::size_t(b)}, {1, 2, 4});
    }
  }
  void Write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(TodayFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::unique_ptr<FrameEncoder> encoder_ = std::make_unique<FrameEncoder>();
};

TEST_F(CraftedFileTest, CamerasFourAndFiveAreNotDrawn) {
  std::vector<std::uint8_t> bytes;
  AppendStream(bytes, 4, 0);
  AppendStream(bytes, 1, 0);  // a new tick: 1 is not above 4
  AppendStream(bytes, 5, 0);
  Write(bytes);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(Cameras(Tick(player)), "1");
  EXPECT_EQ(owner.lamps.count(4), 1u);  // asked; the owner has no lamp for it
  Tick(player);
  EXPECT_EQ(owner.ended, 1);
}

TEST_F(CraftedFileTest, NextFrameWithoutStartRecordIsSkipped) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> stray;
  AppendStream(stray, 2, 1);
  // Only camera 2's following frame, then a proper stream of camera 0.
  const auto records = ParseDayFile(stray);
  dvr::AppendNextFrameRecord(bytes, 2, static_cast<std::uint8_t>(records[1].kind), records[1].body, {0, 0, 0});
  AppendStream(bytes, 0, 1);
  Write(bytes);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(Cameras(Tick(player)), "0");
  EXPECT_EQ(Cameras(Tick(player)), "0");
  EXPECT_TRUE(boxes.Shown().empty());
}

// A frame that does not decode is not drawn and its message shows once; a tick arriving while
// the message is open is skipped, and playback goes on with the next frame.
TEST_F(CraftedFileTest, UndecodableFrameIsSkippedAndTicksDoNotNest) {
  std::vector<std::uint8_t> bytes;
  AppendStream(bytes, 0, 2);
  const auto records = ParseDayFile(bytes);
  const std::size_t second = 13 + records[0].header.size() + records[0].body.size();
  std::fill(bytes.begin() + static_cast<long>(second + 7), bytes.begin() + static_cast<long>(second + 60), 0x00);
  Write(bytes);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  dvrtest::TickingBoxes ticking;
  ticking.tick = [&] { player.OnPlayTimer(); };
  EXPECT_EQ(Cameras(Tick(player)), "0");
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(ticking.texts, std::vector<std::string>{"Error opening image on frame decoding."});
  EXPECT_EQ(Cameras(Tick(player)), "0");
  EXPECT_EQ(owner.ended, 0);
}

struct DamageCase {
  const char* what;
  std::size_t at;  // from the start of the second record
  std::vector<std::uint8_t> bytes;
};

class DamagedFileTest : public CraftedFileTest, public ::testing::WithParamInterface<DamageCase> {};

// Lengths beyond the limits or a camera above 5 end playback as the end of the file does.
TEST_P(DamagedFileTest, EndsPlaybackAtTheDamage) {
  std::vector<std::uint8_t> bytes;
  AppendStream(bytes, 0, 2);
  const auto records = ParseDayFile(bytes);
  const std::size_t second = 13 + records[0].header.size() + records[0].body.size();
  const auto& c = GetParam();
  std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(second + c.at));
  Write(bytes);
  CDVRPlayer player(owner);
  ASSERT_TRUE(Play(player));
  EXPECT_EQ(Cameras(Tick(player)), "0");
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(owner.ended, 1);
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Stopped);
  // A seek beyond the damage ends the same way.
  ASSERT_TRUE(Play(player));
  player.SeekTo(1 << 30);
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(Cameras(Tick(player)), "");
  EXPECT_EQ(owner.ended, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFileTest,
    ::testing::Values(DamageCase{"camera 6", 0, {6}}, DamageCase{"camera 200", 0, {200}},
                      DamageCase{"body over 128 KiB", 3, {0x01, 0x00, 0x02, 0x00}},
                      DamageCase{"start with header over 4096", 1, {1, 0x01, 0x10, 0, 0}},
                      DamageCase{"body running past the end", 3, {0xFF, 0xFF, 0x01, 0x00}}));

TEST_F(PlayerTest, CancelledChoiceMissingAndEmptyFiles) {
  CDVRPlayer player(owner);
  owner.choice.reset();
  EXPECT_FALSE(player.StartPlayback());
  EXPECT_TRUE(boxes.Shown().empty());
  owner.choice = "01/02/2003";
  EXPECT_FALSE(player.StartPlayback());
  std::ofstream(folder.Folder() + "02032004LOCAL.dat");
  owner.choice = "02/03/2004";
  EXPECT_FALSE(player.StartPlayback());
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "File not found: " + folder.Folder() + "01022003LOCAL.dat");
  EXPECT_EQ(boxes.Shown()[1].text, "Empty file: " + folder.Folder() + "02032004LOCAL.dat");
  EXPECT_EQ(screen.TimerPeriod(owner.window, 12), 0u);
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Stopped);
}

}  // namespace
