#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/protect.h"
#include "shell/settings_store.h"
#include "tests/store/settings_samples.h"
#include "tests/store/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using storetest::Breakage;
using storetest::Bytes;
using storetest::Describe;
using storetest::DwordValue;
using storetest::SampleCameras;
using storetest::SampleSettings;
using storetest::TextValue;

// The test program runs from the build tree, where the user may create the folder.
std::string FirstRunRecordingPath() {
  return fs::read_symlink("/proc/self/exe").parent_path().string() + "/data/";
}

std::int64_t Local(int year, int month, int day, int hour = 0, int minute = 0) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return platform::FromLocalTime(t);
}

class SettingsStoreTest : public storetest::StoreTest {
 protected:
  // Saves a full record so that the store is past its first run.
  void SaveSample(int variant = 0, int cameras = 3) {
    ASSERT_TRUE(SaveSettings(SampleSettings(variant), SampleCameras(variant, cameras)));
  }
  void Load(ServerSettings& settings, IPCameraList& cameras) {
    ASSERT_TRUE(LoadSettings(settings, cameras, [](ServerSettings&) {
      ADD_FAILURE() << "not a first run";
      return true;
    }));
  }
};

TEST_F(SettingsStoreTest, EveryFieldAndTheCameraListSurviveARestart) {
  SaveSample(0, 3);
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(Describe(loaded), Describe(SampleSettings(0)));
  EXPECT_EQ(Describe(cameras), Describe(SampleCameras(0, 3)));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SettingsStoreTest, ACancelledFirstRunWritesNothingAndComesBack) {
  int runs = 0;
  std::string pathSeenBySetup;
  const FirstRunHook cancelled = [&](ServerSettings& s) {
    ++runs;
    pathSeenBySetup = s.RecordingPath;
    return true;
  };
  for (int start = 1; start <= 2; ++start) {
    ServerSettings s;
    IPCameraList cameras;
    ASSERT_TRUE(LoadSettings(s, cameras, cancelled));
    EXPECT_EQ(runs, start);
    EXPECT_EQ(pathSeenBySetup, FirstRunRecordingPath());
    EXPECT_TRUE(NamesInWriteOrder().empty());
    // Numbers keep their defaults; every text reads as empty.
    const ServerSettings defaults;
    EXPECT_EQ(s.ServerPort, defaults.ServerPort);
    EXPECT_EQ(s.ServerCmdPort, defaults.ServerCmdPort);
    EXPECT_EQ(s.EncodingQuality, defaults.EncodingQuality);
    EXPECT_EQ(s.RecordingFrameRate, defaults.RecordingFrameRate);
    EXPECT_EQ(s.RouterPrimeIP, defaults.RouterPrimeIP);
    EXPECT_EQ(s.LastUpdate, defaults.LastUpdate);
    EXPECT_EQ(s.QuotaDays, defaults.QuotaDays);
    EXPECT_EQ(s.ServerPassword, "");
    EXPECT_EQ(s.Location, "");
    EXPECT_EQ(s.RecordingPath, "");
    EXPECT_EQ(s.PhoneIMEI[0], "");
    EXPECT_TRUE(s.RecordingCams.none());
    EXPECT_EQ(cameras.Count(), 0);
  }
}

TEST_F(SettingsStoreTest, AConfirmedFirstRunStepSavesTheWholeRecordAndTheLoadReadsIt) {
  int runs = 0;
  const FirstRunHook passwordConfirmed = [&](ServerSettings& s) {
    ++runs;
    s.ServerPassword = "first-Run-pw";
    EXPECT_TRUE(SaveSettings(s, IPCameraList()));
    return true;
  };
  ServerSettings s;
  IPCameraList cameras;
  ASSERT_TRUE(LoadSettings(s, cameras, passwordConfirmed));
  EXPECT_EQ(runs, 1);
  ServerSettings expected;
  expected.ServerPassword = "first-Run-pw";
  expected.RecordingPath = FirstRunRecordingPath();
  EXPECT_EQ(Describe(s), Describe(expected));
  EXPECT_EQ(Stored("ServerPort")->data, DwordValue(7800));

  ServerSettings next;
  Load(next, cameras);
  EXPECT_EQ(Describe(next), Describe(expected));
}

// A store past its first run that has no server password and lets no phone in (every step of
// the set-up cancelled, the record saved by something else since) runs the set-up again, on the
// whole load: the stored values and the camera list, which the set-up's saves write back. Any
// way in, or a stored password that does not open, keeps it from running.
TEST_F(SettingsStoreTest, AStoreThatLetsNobodyInRunsTheSetUpAgainOnTheWholeLoad) {
  struct Case {
    const char* name;
    const char* password;
    int admittedSlot;  // -1: nobody
    bool passwordUnreadable;
    bool setUp;
  };
  const Case cases[] = {
      {"no password and nobody admitted", "", -1, false, true},
      {"a password", "pw", -1, false, false},
      {"a phone admitted", "", 0, false, false},
      {"a PC admitted", "", 7, false, false},
      {"a password that does not open", "pw", -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerSettings stored = SampleSettings(0);
    stored.ServerPassword = c.password;
    stored.AccessIMEI.fill(0);
    if (c.admittedSlot >= 0) stored.AccessIMEI[static_cast<std::size_t>(c.admittedSlot)] = 1;
    ASSERT_TRUE(SaveSettings(stored, SampleCameras(0, 2)));
    if (c.passwordUnreadable) fs::remove(platform::MachineKeyPath());

    ServerSettings loaded;
    IPCameraList cameras;
    int runs = 0;
    ASSERT_TRUE(LoadSettings(loaded, cameras, [&](ServerSettings& s) {
      ++runs;
      EXPECT_EQ(Describe(s), Describe(stored));
      EXPECT_EQ(Describe(cameras), Describe(SampleCameras(0, 2)));
      s.ServerPassword = "chosen now";
      return SaveSettings(s, cameras);
    }));
    EXPECT_EQ(runs, c.setUp ? 1 : 0);
    EXPECT_EQ(loaded.ServerPassword, c.setUp ? "chosen now" : c.passwordUnreadable ? "" : c.password);

    ServerSettings next;
    IPCameraList nextCameras;
    Load(next, nextCameras);  // not again: the store has its password now, or had a way in
    ASSERT_EQ(nextCameras.Count(), 2);
    if (c.setUp) {
      EXPECT_EQ(Describe(nextCameras), Describe(SampleCameras(0, 2)));
    }
    fs::remove(platform::MachineKeyPath());
  }
}

TEST_F(SettingsStoreTest, LastUpdateIsStoredAsItsLocalDateAndReadAsThatMidnight) {
  ServerSettings s;
  s.ServerPassword = "pw";  // past its set-up
  s.LastUpdate = Local(2008, 3, 5, 17, 20);
  ASSERT_TRUE(SaveSettings(s, IPCameraList()));
  EXPECT_EQ(Stored("LastUpdateYear")->data, DwordValue(2008));
  EXPECT_EQ(Stored("LastUpdateMonth")->data, DwordValue(3));
  EXPECT_EQ(Stored("LastUpdateDay")->data, DwordValue(5));
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(loaded.LastUpdate, Local(2008, 3, 5));
}

TEST_F(SettingsStoreTest, AnInstantWithNoLocalDateIsWrittenAsZeros) {
  ServerSettings s;
  s.LastUpdate = INT64_MAX;
  ASSERT_TRUE(SaveSettings(s, IPCameraList()));
  for (const char* name : {"LastUpdateYear", "LastUpdateMonth", "LastUpdateDay"}) {
    EXPECT_EQ(Stored(name)->data, DwordValue(0)) << name;
  }
}

struct DateCase {
  const char* what;
  std::optional<std::uint32_t> year, month, day;
};

TEST_F(SettingsStoreTest, AStoredDateOutsideTheCalendarKeepsTheDefault) {
  const DateCase cases[] = {
      {"the zeros of an unknown date", 0u, 0u, 0u}, {"year 1899", 1899u, 3u, 5u},
      {"month 0", 2008u, 0u, 5u},                   {"month 13", 2008u, 13u, 5u},
      {"day 0", 2008u, 3u, 0u},                     {"day 32", 2008u, 3u, 32u},
      {"negative year", 0xFFFFFFFFu, 3u, 5u},       {"no day", 2008u, 3u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveSample();
    const std::pair<const char*, std::optional<std::uint32_t>> parts[] = {
        {"LastUpdateYear", c.year}, {"LastUpdateMonth", c.month}, {"LastUpdateDay", c.day}};
    for (const auto& [name, value] : parts) {
      if (value) {
        Put(name, platform::REG_DWORD, DwordValue(*value));
      } else {
        Remove(name);
      }
    }
    ServerSettings loaded;
    IPCameraList cameras;
    Load(loaded, cameras);
    EXPECT_EQ(loaded.LastUpdate, DefaultLastUpdate());
  }
}

TEST_F(SettingsStoreTest, WritesEveryValueInRecordOrderThenTheCameraList) {
  ASSERT_TRUE(SaveSettings(SampleSettings(0), SampleCameras(0, 2)));
  std::vector<std::string> expected = {
      "ServerPort", "ServerCmdPort", "ServerPassword", "Location", "EncodingQuality",
      "RecordingQuality", "MotionDetectionSensibility", "MaxFrameRate", "RecordingFrameRate",
      "UseRouter", "RouterPrimeIP", "RouterSecondIP", "LastUpdateYear", "LastUpdateMonth",
      "LastUpdateDay"};
  for (int i = 0; i < kAccessSlots; ++i) {
    for (const char* name : {"PhoneIMEI", "UserName", "AccessIMEI"}) {
      expected.push_back(name + std::to_string(i));
    }
  }
  for (const char* name : {"RecordingCams", "RecordingPath", "QuotaEnabled", "QuotaDays",
                           "RecordOnStart", "WebViewerEnabled", "WebViewerPort", "NumIPCams"}) {
    expected.emplace_back(name);
  }
  for (int i = 0; i < 2; ++i) {
    for (const char* name : {"IPCamServer", "IPCamPort", "IPCamLogin", "IPCamPwd",
                             "IPCamLoginURL", "IPCamImageURL"}) {
      expected.push_back(name + std::to_string(i));
    }
  }
  EXPECT_EQ(NamesInWriteOrder(), expected);
  EXPECT_EQ(Stored("RecordingCams")->data, TextValue("101010"));
  EXPECT_EQ(Stored("QuotaEnabled")->data, DwordValue(1));
  EXPECT_EQ(Stored("RecordOnStart")->data, DwordValue(0));
  EXPECT_EQ(Stored("ServerPassword")->type, platform::REG_BINARY);
}

TEST_F(SettingsStoreTest, AnyChangeRewritesEveryValueAndTheList) {
  SaveSample(0, 4);
  // Spoil every stored value behind the program's back; one changed setting must restore all.
  Sql("UPDATE reg_values SET type = 3, data = X'00'");
  ServerSettings changed = SampleSettings(0);
  changed.EncodingQuality = 77;
  ASSERT_TRUE(SaveSettings(changed, SampleCameras(0, 4)));
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(Describe(loaded), Describe(changed));
  EXPECT_EQ(Describe(cameras), Describe(SampleCameras(0, 4)));
}

struct Corruption {
  const char* what;
  std::uint32_t type;
  Bytes data;
};

TEST_F(SettingsStoreTest, NumbersNotStoredAsFourByteDwordsKeepTheirValue) {
  const Corruption corruptions[] = {
      {"text", platform::REG_SZ, TextValue("85")},
      {"binary of four bytes", platform::REG_BINARY, DwordValue(85)},
      {"two-byte dword", platform::REG_DWORD, Bytes{85, 0}},
      {"eight-byte dword", platform::REG_DWORD, Bytes{85, 0, 0, 0, 0, 0, 0, 0}},
  };
  const std::vector<std::string> numbers = {"ServerCmdPort", "EncodingQuality", "RouterPrimeIP",
                                            "AccessIMEI3",   "QuotaEnabled",    "QuotaDays"};
  for (const auto& c : corruptions) {
    SCOPED_TRACE(c.what);
    SaveSample(0);
    for (const auto& name : numbers) Put(name, c.type, c.data);
    // The fields hold another record's values before the load; the spoilt ones must keep them.
    ServerSettings loaded = SampleSettings(1);
    IPCameraList cameras;
    Load(loaded, cameras);
    ServerSettings expected = SampleSettings(0);
    const ServerSettings previous = SampleSettings(1);
    expected.ServerCmdPort = previous.ServerCmdPort;
    expected.EncodingQuality = previous.EncodingQuality;
    expected.RouterPrimeIP = previous.RouterPrimeIP;
    expected.AccessIMEI[3] = previous.AccessIMEI[3];
    expected.QuotaEnabled = previous.QuotaEnabled;
    expected.QuotaDays = previous.QuotaDays;
    EXPECT_EQ(Describe(loaded), Describe(expected));
  }
}

struct TextCase {
  const char* name;
  std::size_t buffer;  // bytes, the terminating NUL included
  std::string& (*field)(ServerSettings&);
};

TEST_F(SettingsStoreTest, TextsUnterminatedTooLongOrOfAnotherTypeReadEmpty) {
  const TextCase texts[] = {
      {"ServerPassword", 1024, [](ServerSettings& s) -> std::string& { return s.ServerPassword; }},
      {"Location", 1024, [](ServerSettings& s) -> std::string& { return s.Location; }},
      {"RecordingPath", 1024, [](ServerSettings& s) -> std::string& { return s.RecordingPath; }},
      {"PhoneIMEI2", 32, [](ServerSettings& s) -> std::string& { return s.PhoneIMEI[2]; }},
      {"UserName5", 32, [](ServerSettings& s) -> std::string& { return s.UserName[5]; }},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    const std::string longest(t.buffer - 1, 'a');
    const Corruption bad[] = {
        {"unterminated", platform::REG_SZ, storetest::BytesOf("abc")},
        {"one byte too long", platform::REG_SZ, TextValue(longest + "a")},
        {"a dword", platform::REG_DWORD, DwordValue(0x00636261)},
        {"terminated binary", platform::REG_BINARY, TextValue("abc")},
        {"the longest that fits", platform::REG_SZ, TextValue(longest)},
    };
    for (const auto& c : bad) {
      SCOPED_TRACE(c.what);
      SaveSample(0);
      Put(t.name, c.type, c.data);
      ServerSettings loaded = SampleSettings(1);
      IPCameraList cameras;
      Load(loaded, cameras);
      ServerSettings expected = SampleSettings(0);
      t.field(expected) = c.data == TextValue(longest) ? longest : "";
      EXPECT_EQ(Describe(loaded), Describe(expected));
    }
  }
}

TEST_F(SettingsStoreTest, AMissingTextReadsEmptyNotAsItsDefault) {
  SaveSample(0);
  for (const char* name : {"Location", "RecordingCams"}) Remove(name);
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(loaded.Location, "");
  EXPECT_TRUE(loaded.RecordingCams.none());
}

TEST_F(SettingsStoreTest, APhoneIdOf32CharactersReadsBackEmpty) {
  ServerSettings s;
  s.ServerPassword = "pw";  // past its set-up
  s.PhoneIMEI[0] = std::string(31, '7');
  s.PhoneIMEI[1] = std::string(32, '8');
  s.UserName[2] = std::string(40, 'n');
  ASSERT_TRUE(SaveSettings(s, IPCameraList()));
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(loaded.PhoneIMEI[0], std::string(31, '7'));
  EXPECT_EQ(loaded.PhoneIMEI[1], "");
  EXPECT_EQ(loaded.UserName[2], "");
}

TEST_F(SettingsStoreTest, APlainTextPasswordIsAcceptedAndSavedProtected) {
  // Long enough that its protected block cannot take the old bytes' place.
  const std::string serverSecret = "Plain-Server-Secret-" + std::string(300, 's');
  SaveSample(0, 1);
  Put("ServerPassword", platform::REG_SZ, TextValue(serverSecret));
  Put("IPCamPwd0", platform::REG_SZ, TextValue("Plain-Camera-Secret"));
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_EQ(loaded.ServerPassword, serverSecret);
  EXPECT_EQ(cameras[0].password, "Plain-Camera-Secret");

  ASSERT_TRUE(SaveSettings(loaded, cameras));
  EXPECT_EQ(Stored("ServerPassword")->type, platform::REG_BINARY);
  EXPECT_EQ(Stored("IPCamPwd0")->type, platform::REG_BINARY);
  const std::string files = AllFileBytes();
  EXPECT_EQ(files.find(serverSecret), std::string::npos);
  EXPECT_EQ(files.find("Plain-Camera-Secret"), std::string::npos);
  ServerSettings again;
  Load(again, cameras);
  EXPECT_EQ(again.ServerPassword, serverSecret);
  EXPECT_EQ(cameras[0].password, "Plain-Camera-Secret");
}

// A password that does not open never becomes the empty password: it reads as empty with the
// record marked, a save keeps the stored block, and a new password replaces it.
TEST_F(SettingsStoreTest, APasswordThatDoesNotOpenIsMarkedAndKeptAndTheLoadGoesOn) {
  const std::vector<std::pair<const char*, std::function<void()>>> spoilers = {
      {"another machine's key", [] { fs::remove(platform::MachineKeyPath()); }},
      {"an altered block",
       [this] {
         auto value = *Stored("ServerPassword");
         value.data[30] ^= 0x40;
         Put("ServerPassword", platform::REG_BINARY, value.data);
       }},
      {"a block shorter than its nonce", [this] { Put("ServerPassword", 3, Bytes(10, 1)); }},
      {"a dword", [this] { Put("ServerPassword", platform::REG_DWORD, DwordValue(7)); }},
  };
  for (const auto& [what, spoil] : spoilers) {
    SCOPED_TRACE(what);
    SaveSample(0, 0);
    spoil();
    if (!fs::exists(platform::MachineKeyPath())) {
      ASSERT_TRUE(platform::Protect("new machine"));
    }
    const auto block = Stored("ServerPassword");
    ServerSettings loaded;
    IPCameraList cameras;
    Load(loaded, cameras);
    ServerSettings expected = SampleSettings(0);
    expected.ServerPassword = "";
    EXPECT_EQ(Describe(loaded), Describe(expected));
    EXPECT_TRUE(loaded.ServerPasswordUnreadable);
    EXPECT_EQ(boxes.Count(), 0u);

    loaded.Location = "Changed";
    ASSERT_TRUE(SaveSettings(loaded, cameras));
    EXPECT_EQ(Stored("ServerPassword")->type, block->type);
    EXPECT_EQ(Stored("ServerPassword")->data, block->data);
    EXPECT_EQ(Stored("Location")->data, TextValue("Changed"));

    loaded.ServerPassword = "set again";
    loaded.ServerPasswordUnreadable = false;
    ASSERT_TRUE(SaveSettings(loaded, cameras));
    ServerSettings again;
    Load(again, cameras);
    EXPECT_EQ(again.ServerPassword, "set again");
    EXPECT_FALSE(again.ServerPasswordUnreadable);
  }
}

// A damaged machine key (present, so no new one is made) cannot protect a password: the save
// reports the store error once and writes nothing, so the stored values stay as they were.
TEST_F(SettingsStoreTest, ASaveThatCannotProtectAPasswordReportsAndWritesNothing) {
  struct Case {
    const char* what;
    bool serverPasswordUnreadable;
    int cameras;
  };
  const Case cases[] = {{"the server password", false, 0}, {"an IP camera's password", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveSample(0, 1);
    const std::string before = Describe(SampleSettings(0));
    const auto block = Stored("ServerPassword");
    fs::resize_file(platform::MachineKeyPath(), 10);
    const std::size_t shownBefore = boxes.Count();

    ServerSettings changed = SampleSettings(1);
    changed.ServerPasswordUnreadable = c.serverPasswordUnreadable;
    EXPECT_FALSE(SaveSettings(changed, SampleCameras(1, c.cameras)));
    ASSERT_EQ(boxes.Count(), shownBefore + 1);
    EXPECT_EQ(boxes.Shown().back().text, "Error accessing registry.\n");
    EXPECT_EQ(Stored("ServerPassword")->data, block->data);
    EXPECT_EQ(Stored("Location")->data, TextValue(SampleSettings(0).Location));
    EXPECT_EQ(Stored("NumIPCams")->data, DwordValue(1));
    fs::remove(platform::MachineKeyPath());
  }
}

TEST_F(SettingsStoreTest, AFirstRunWhoseSaveFailsKeepsWhatTheUserConfirmed) {
  std::string folder;
  ASSERT_TRUE(SUCCEEDED(platform::EnsureSettingsFolder(folder)));
  std::ofstream(platform::MachineKeyPath()) << "short";  // a damaged key: no new one is made
  bool saved = true;
  const FirstRunHook passwordConfirmed = [&](ServerSettings& s) {
    s.ServerPassword = "first-Run-pw";
    saved = SaveSettings(s, IPCameraList());
    return saved;
  };
  ServerSettings s;
  IPCameraList cameras;
  ASSERT_TRUE(LoadSettings(s, cameras, passwordConfirmed));
  EXPECT_FALSE(saved);
  EXPECT_EQ(s.ServerPassword, "first-Run-pw");
  EXPECT_EQ(s.Location, "My Server");
  EXPECT_EQ(s.RecordingPath, FirstRunRecordingPath());
  EXPECT_FALSE(Stored("ServerPort"));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Error accessing registry.\n");
}

TEST_F(SettingsStoreTest, QuotaEnabledIsSetByAnyStoredNumberButZero) {
  const std::pair<std::uint32_t, bool> cases[] = {{0, false}, {1, true}, {2, true}, {0xFFFFFFFFu, true}};
  for (const auto& [stored, set] : cases) {
    SCOPED_TRACE(stored);
    SaveSample(1);  // a record with QuotaEnabled clear
    Put("QuotaEnabled", platform::REG_DWORD, DwordValue(stored));
    ServerSettings loaded;
    IPCameraList cameras;
    Load(loaded, cameras);
    EXPECT_EQ(loaded.QuotaEnabled, set);
  }
}

// A store written before RecordOnStart existed starts no run; one that has it starts one.
TEST_F(SettingsStoreTest, RecordOnStartIsOffInAStoreWithoutIt) {
  SaveSample(1);  // a record with RecordOnStart set
  ServerSettings loaded;
  IPCameraList cameras;
  Load(loaded, cameras);
  EXPECT_TRUE(loaded.RecordOnStart);
  Remove("RecordOnStart");
  loaded = ServerSettings();
  Load(loaded, cameras);
  EXPECT_FALSE(loaded.RecordOnStart);
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeOpenedKeepsTheDefaultsAndWritesNothing) {
  for (const Breakage breakage : {Breakage::FolderIsAFile, Breakage::StoreIsAFolder,
                                  Breakage::NotADatabase, Breakage::UnreadableFolder}) {
    SCOPED_TRACE(storetest::BreakageName(breakage));
    TearDown();
    SetUp();
    if (!Break(breakage)) continue;
    const std::size_t shownBefore = boxes.Count();
    const bool junk = breakage == Breakage::NotADatabase;
    const std::string before = junk ? storetest::FileBytes(StoreFile()) : "";

    ServerSettings s;
    IPCameraList cameras = SampleCameras(1, 2);
    bool firstRun = false;
    EXPECT_FALSE(LoadSettings(s, cameras, [&](ServerSettings&) { return firstRun = true; }));
    EXPECT_FALSE(firstRun);
    EXPECT_EQ(Describe(s), Describe(ServerSettings()));
    EXPECT_EQ(Describe(cameras), Describe(SampleCameras(1, 2)));

    EXPECT_FALSE(SaveSettings(SampleSettings(0), SampleCameras(0, 2)));
    if (junk) {
      EXPECT_EQ(storetest::FileBytes(StoreFile()), before);
    }

    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), shownBefore + 2);
    for (std::size_t i = shownBefore; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].text, "Error accessing registry.\n");
      EXPECT_EQ(shown[i].caption, "Orvelo Server Message");
      EXPECT_EQ(shown[i].icon, platform::MessageIcon::Error);
    }
  }
}

TEST_F(SettingsStoreTest, NoPasswordIsStoredInTheClear) {
  std::vector<std::string> secrets;
  for (int variant = 0; variant < 3; ++variant) {
    const ServerSettings s = SampleSettings(variant);
    const IPCameraList cameras = SampleCameras(variant, kMaxIPCameras);
    ASSERT_TRUE(SaveSettings(s, cameras));
    secrets.push_back(s.ServerPassword);
    for (int i = 0; i < cameras.Count(); ++i) secrets.push_back(cameras[i].password);
  }
  const std::string files = AllFileBytes();
  ASSERT_FALSE(files.empty());
  int found = 0;
  for (const auto& secret : secrets) {
    if (files.find(secret) != std::string::npos) {
      ++found;
      ADD_FAILURE() << "in the clear: " << secret;
    }
  }
  std::printf("no secret in the clear: %d of %zu passwords found in %zu bytes of %s\n", found,
              secrets.size(), files.size(), Folder().c_str());
}

}  // namespace
