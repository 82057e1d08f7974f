#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "capture/ip_camera_list.h"
#include "platform/protect.h"
#include "platform/registry.h"
#include "shell/settings_store.h"
#include "tests/store/settings_samples.h"
#include "tests/store/store_fixture.h"

namespace {

using storetest::Describe;
using storetest::DwordValue;
using storetest::SampleCamera;
using storetest::SampleCameras;
using storetest::TextValue;

std::string ErrorText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const IPCameraListError& e) {
    return e.what();
  }
  return "no error";
}

TEST(IPCameraList, TheSeventeenthAddFailsAndLeavesTheListAsItWas) {
  IPCameraList list = SampleCameras(0, kMaxIPCameras);
  const std::string before = Describe(list);
  EXPECT_EQ(ErrorText([&] { list.AddIPCamera(SampleCamera(1, 0)); }),
            "Maximum number of IP cameras exceeded.");
  EXPECT_EQ(Describe(list), before);
}

TEST(IPCameraList, AnIndexOutsideTheEntriesIsRefused) {
  IPCameraList list = SampleCameras(0, 3);
  const IPCameraList& constant = list;
  for (const int index : {-1, 3, 15, 16}) {
    SCOPED_TRACE(index);
    const char* text = "Out of bounds index for IP cameras array.";
    EXPECT_EQ(ErrorText([&] { list[index]; }), text);
    EXPECT_EQ(ErrorText([&] { constant[index]; }), text);
    EXPECT_EQ(ErrorText([&] { list.RemoveIPCamera(index); }), text);
  }
  EXPECT_EQ(Describe(list), Describe(SampleCameras(0, 3)));
  EXPECT_EQ(list[2], SampleCamera(0, 2));
}

TEST(IPCameraList, RemovingMovesTheLaterEntriesDown) {
  for (const int removed : {0, 1, 2}) {
    IPCameraList list = SampleCameras(0, 3);
    list.RemoveIPCamera(removed);
    IPCameraList expected;
    for (int i = 0; i < 3; ++i) {
      if (i != removed) expected.AddIPCamera(SampleCamera(0, i));
    }
    EXPECT_EQ(Describe(list), Describe(expected)) << "removed " << removed;
  }
}

class IPCameraStoreTest : public storetest::StoreTest {
 protected:
  void Save(const IPCameraList& list) {
    platform::RegistryKey key;
    ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
    ASSERT_TRUE(list.SaveIPCameras(key));
    ASSERT_EQ(key.Close(), S_OK);
  }
  IPCameraList Load() {
    IPCameraList list = SampleCameras(9, 5);  // replaced whole by the load
    platform::RegistryKey key;
    EXPECT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
    list.LoadIPCameras(key);
    return list;
  }
  std::string StoredText(const std::string& name) {
    const auto value = Stored(name);
    return value ? std::string(value->data.begin(), value->data.end()) : "<missing>";
  }
};

TEST_F(IPCameraStoreTest, EntriesAreStoredUnderTheirIndexWithProtectedPasswords) {
  Save(SampleCameras(0, 2));
  EXPECT_EQ(Stored("NumIPCams")->data, DwordValue(2));
  for (int i = 0; i < 2; ++i) {
    const IPCameraSettings c = SampleCamera(0, i);
    const std::string n = std::to_string(i);
    EXPECT_EQ(Stored("IPCamServer" + n)->data, TextValue(c.server));
    EXPECT_EQ(Stored("IPCamPort" + n)->data, DwordValue(static_cast<std::uint32_t>(c.port)));
    EXPECT_EQ(Stored("IPCamLogin" + n)->data, TextValue(c.login));
    EXPECT_EQ(Stored("IPCamPwd" + n)->type, platform::REG_BINARY);
    EXPECT_EQ(StoredText("IPCamPwd" + n).find(c.password), std::string::npos);
    EXPECT_EQ(Stored("IPCamLoginURL" + n)->data, TextValue(c.loginURL));
    EXPECT_EQ(Stored("IPCamImageURL" + n)->data, TextValue(c.imageURL));
  }
  EXPECT_EQ(Describe(Load()), Describe(SampleCameras(0, 2)));
}

TEST_F(IPCameraStoreTest, DeletingTheOnlyEntryWritesZeroAndLeavesItsValues) {
  IPCameraList list = SampleCameras(0, 1);
  Save(list);
  list.RemoveIPCamera(0);
  Save(list);
  EXPECT_EQ(Stored("NumIPCams")->data, DwordValue(0));
  for (const char* name : {"IPCamServer0", "IPCamPort0", "IPCamLogin0", "IPCamPwd0",
                           "IPCamLoginURL0", "IPCamImageURL0"}) {
    EXPECT_TRUE(Stored(name)) << name;
  }
  EXPECT_EQ(Load().Count(), 0);
}

TEST_F(IPCameraStoreTest, DeletingEntryZeroOfThreeSavesTheRestUnderNewIndices) {
  IPCameraList list = SampleCameras(0, 3);
  Save(list);
  list.RemoveIPCamera(0);
  Save(list);
  EXPECT_EQ(Stored("NumIPCams")->data, DwordValue(2));
  EXPECT_EQ(Stored("IPCamServer0")->data, TextValue(SampleCamera(0, 1).server));
  EXPECT_EQ(Stored("IPCamServer1")->data, TextValue(SampleCamera(0, 2).server));
  EXPECT_EQ(Stored("IPCamServer2")->data, TextValue(SampleCamera(0, 2).server))
      << "values past the count stay";
  const IPCameraList loaded = Load();
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded[0], SampleCamera(0, 1));
  EXPECT_EQ(loaded[1], SampleCamera(0, 2));
}

TEST_F(IPCameraStoreTest, TheStoredCountDecidesHowManyEntriesAreRead) {
  Save(SampleCameras(0, kMaxIPCameras));
  for (int i = kMaxIPCameras; i < 20; ++i) {
    Put("IPCamServer" + std::to_string(i), platform::REG_SZ, TextValue("extra"));
  }
  struct CountCase {
    const char* what;
    std::optional<std::uint32_t> type;  // none: no NumIPCams value
    storetest::Bytes data;
    int entries;
  };
  const CountCase cases[] = {
      {"missing", std::nullopt, {}, 0},
      {"of another type", platform::REG_SZ, TextValue("3"), 0},
      {"above the maximum", platform::REG_DWORD, DwordValue(20), kMaxIPCameras},
      {"far above", platform::REG_DWORD, DwordValue(0xFFFFFFFFu), kMaxIPCameras},
      {"three", platform::REG_DWORD, DwordValue(3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.type) {
      Put("NumIPCams", *c.type, c.data);
    } else {
      Remove("NumIPCams");
    }
    EXPECT_EQ(Describe(Load()), Describe(SampleCameras(0, c.entries)));
  }
}

TEST_F(IPCameraStoreTest, MissingValuesReadAsEmptyTextsAndPortZero) {
  Save(SampleCameras(0, 2));
  for (const char* name : {"IPCamServer1", "IPCamPort1", "IPCamLogin1", "IPCamPwd1",
                           "IPCamLoginURL1", "IPCamImageURL1"}) {
    Remove(name);
  }
  const IPCameraList loaded = Load();
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded[0], SampleCamera(0, 0));
  EXPECT_EQ(loaded[1], IPCameraSettings());
}

TEST_F(IPCameraStoreTest, TheLongestURLsTheDialogTakesSurviveARestart) {
  IPCameraSettings camera = SampleCamera(0, 0);
  camera.loginURL = "/" + std::string(kMaxIPCameraURLLength - 1, 'l');
  camera.imageURL = "/" + std::string(kMaxIPCameraURLLength - 1, 'i');
  IPCameraList list;
  list.AddIPCamera(camera);
  Save(list);
  EXPECT_EQ(Load()[0], camera);
  // One character more than any URL the dialog takes reads as empty.
  Put("IPCamImageURL0", platform::REG_SZ, TextValue(std::string(kMaxIPCameraURLLength + 1, 'i')));
  EXPECT_EQ(Load()[0].imageURL, "");
}

TEST_F(IPCameraStoreTest, APlainTextCameraPasswordIsTakenAsItIs) {
  Save(SampleCameras(0, 1));
  Put("IPCamPwd0", platform::REG_SZ, TextValue("typed-in"));
  EXPECT_EQ(Load()[0].password, "typed-in");
  Put("IPCamPwd0", platform::REG_DWORD, DwordValue(1));
  EXPECT_EQ(Load()[0].password, "");
}

// A password that does not open keeps its entry and its stored block until a new one is typed.
TEST_F(IPCameraStoreTest, AnUnreadablePasswordKeepsItsEntryAndItsStoredBlock) {
  Save(SampleCameras(0, 2));
  auto block = *Stored("IPCamPwd1");
  block.data[30] ^= 0x40;
  Put("IPCamPwd1", platform::REG_BINARY, block.data);

  IPCameraList loaded = Load();
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_FALSE(loaded[0].PasswordUnreadable());
  EXPECT_TRUE(loaded[1].PasswordUnreadable());
  EXPECT_EQ(loaded[1].password, "");
  IPCameraSettings expected = SampleCamera(0, 1);
  expected.password = "";
  expected.unreadablePassword = block;
  EXPECT_EQ(loaded[1], expected);

  Save(loaded);
  EXPECT_EQ(Stored("IPCamPwd1")->data, block.data);
  loaded[1].password = "typed-again";
  Save(loaded);
  const IPCameraList again = Load();
  EXPECT_EQ(again[1].password, "typed-again");
  EXPECT_FALSE(again[1].PasswordUnreadable());
}

// Deleting a camera moves the later entries down; a password that could not be opened moves with
// its camera and never becomes another camera's password once the key is back.
TEST_F(IPCameraStoreTest, AnUnreadablePasswordMovesWithItsEntryWhenAnEarlierOneIsDeleted) {
  const std::string keyFile = platform::MachineKeyPath();
  Save(SampleCameras(0, 3));
  std::filesystem::rename(keyFile, keyFile + ".away");
  IPCameraList loaded = Load();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(loaded[i].PasswordUnreadable()) << i;
  loaded.RemoveIPCamera(0);
  Save(loaded);

  std::filesystem::rename(keyFile + ".away", keyFile);
  IPCameraList expected = SampleCameras(0, 3);
  expected.RemoveIPCamera(0);
  EXPECT_EQ(Describe(Load()), Describe(expected));
}

TEST_F(IPCameraStoreTest, APasswordSealedUnderAnotherKeyMovesWithItsEntry) {
  const std::string keyFile = platform::MachineKeyPath();
  Save(SampleCameras(0, 3));
  // The second camera's password sealed under another machine's key.
  std::filesystem::rename(keyFile, keyFile + ".ours");
  const auto foreign = platform::Protect(SampleCamera(0, 1).password);
  ASSERT_TRUE(foreign);
  Put("IPCamPwd1", platform::REG_BINARY, *foreign);
  std::filesystem::rename(keyFile, keyFile + ".other");
  std::filesystem::rename(keyFile + ".ours", keyFile);

  IPCameraList loaded = Load();
  EXPECT_FALSE(loaded[0].PasswordUnreadable());
  EXPECT_TRUE(loaded[1].PasswordUnreadable());
  EXPECT_FALSE(loaded[2].PasswordUnreadable());
  loaded.RemoveIPCamera(0);
  Save(loaded);

  IPCameraList expected = SampleCameras(0, 3);
  expected.RemoveIPCamera(0);
  expected[0].password = "";
  const IPCameraList ours = Load();
  EXPECT_EQ(Describe(ours), Describe(expected));
  EXPECT_TRUE(ours[0].PasswordUnreadable());
  // Under the key it was sealed with, the block gives the second camera its own password.
  std::filesystem::rename(keyFile, keyFile + ".ours");
  std::filesystem::rename(keyFile + ".other", keyFile);
  EXPECT_EQ(Load()[0].password, SampleCamera(0, 1).password);
}

}  // namespace
