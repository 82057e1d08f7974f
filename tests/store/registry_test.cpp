#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/registry.h"
#include "tests/store/store_fixture.h"

namespace {

using platform::RegistryKey;
using storetest::Breakage;
using storetest::Bytes;
using storetest::DwordValue;
using storetest::TextValue;

class RegistryTest : public storetest::StoreTest {};

TEST_F(RegistryTest, CreatesTheStoreWithItsSchemaAndEncodings) {
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  const Bytes block = {0x00, 0xFF, 0x10};
  key.SetDword("ServerPort", 7800);
  key.SetString("Location", "My Server");
  key.SetBinary("ServerPassword", block);
  ASSERT_EQ(key.Close(), S_OK);

  EXPECT_EQ(platform::RegistryFilePath(), StoreFile());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'reg_values'", -1, &stmt,
                     nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
               "CREATE TABLE reg_values (key TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT "
               "NULL, data BLOB NOT NULL, PRIMARY KEY (key, name))");
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  EXPECT_EQ(Stored("ServerPort")->type, 4u);
  EXPECT_EQ(Stored("ServerPort")->data, DwordValue(7800));
  EXPECT_EQ(Stored("Location")->type, 1u);
  EXPECT_EQ(Stored("Location")->data, TextValue("My Server"));
  EXPECT_EQ(Stored("ServerPassword")->type, 3u);
  EXPECT_EQ(Stored("ServerPassword")->data, block);
}

TEST_F(RegistryTest, ReadsValuesAnOutsideToolWrote) {
  Put("QuotaDays", 4, DwordValue(0x01020304));
  Put("RecordingPath", 1, TextValue("/srv/recordings/"));
  Put("Blob", 3, Bytes{});
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  EXPECT_EQ(key.QueryDword("QuotaDays"), 0x01020304u);
  EXPECT_EQ(key.QueryString("RecordingPath", 1024), "/srv/recordings/");
  ASSERT_TRUE(key.QueryValue("Blob"));
  EXPECT_EQ(key.QueryValue("Blob")->type, 3u);
  EXPECT_TRUE(key.QueryValue("Blob")->data.empty());
  EXPECT_FALSE(key.QueryValue("Missing"));
}

struct ReadCase {
  const char* what;
  std::uint32_t type;
  Bytes data;
  std::optional<std::uint32_t> dword;
  std::optional<std::string> text;  // read into an 8-byte buffer
};

TEST_F(RegistryTest, TypedReadsApplyTypeSizeAndTermination) {
  const ReadCase cases[] = {
      {"dword", 4, DwordValue(42), 42u, std::nullopt},
      {"short dword", 4, Bytes{1, 2}, std::nullopt, std::nullopt},
      {"long dword", 4, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt, std::nullopt},
      {"binary of four bytes", 3, DwordValue(42), std::nullopt, std::nullopt},
      {"text", 1, TextValue("abc"), std::nullopt, "abc"},
      {"text filling the buffer", 1, TextValue("1234567"), std::nullopt, "1234567"},
      {"text one byte too long", 1, TextValue("12345678"), std::nullopt, std::nullopt},
      {"unterminated text", 1, storetest::BytesOf("abc"), std::nullopt, std::nullopt},
      {"empty text data", 1, Bytes{}, std::nullopt, std::nullopt},
      {"text with an inner NUL", 1, Bytes{'a', 0, 'b', 0}, std::nullopt, "a"},
      {"terminated binary", 3, TextValue("abc"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) Put(c.what, c.type, c.data);
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  for (const auto& c : cases) {
    EXPECT_EQ(key.QueryDword(c.what), c.dword) << c.what;
    EXPECT_EQ(key.QueryString(c.what, 8), c.text) << c.what;
  }
}

TEST_F(RegistryTest, DataThatIsNotBytesReadsAsMissing) {
  Put("ServerPort", 4, DwordValue(1));
  Sql("UPDATE reg_values SET data = 7800 WHERE name = 'ServerPort'");
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  EXPECT_FALSE(key.QueryValue("ServerPort"));
  EXPECT_FALSE(key.QueryDword("ServerPort"));
}

TEST_F(RegistryTest, CloseCommitsAndADroppedKeyKeepsNothing) {
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
    key.SetDword("Kept", 1);
    ASSERT_EQ(key.Close(), S_OK);
    EXPECT_FALSE(key.IsOpen());
  }
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
    key.SetDword("Dropped", 2);
    key.SetDword("Kept", 3);
    ASSERT_EQ(key.DeleteValue("Kept"), S_OK);
  }
  EXPECT_FALSE(Stored("Dropped"));
  ASSERT_TRUE(Stored("Kept"));
  EXPECT_EQ(Stored("Kept")->data, DwordValue(1));
}

TEST_F(RegistryTest, KeysAndNamesAreKeptApartLiterally) {
  const std::string hostile = "x'); DELETE FROM reg_values; --";
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  key.SetString(hostile, hostile);
  key.SetDword("Shared", 1);
  ASSERT_EQ(key.Close(), S_OK);
  RegistryKey other;
  ASSERT_EQ(other.Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other"), S_OK);
  EXPECT_FALSE(other.QueryDword("Shared"));
  other.SetDword("Shared", 2);
  ASSERT_EQ(other.Close(), S_OK);

  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  EXPECT_EQ(key.QueryString(hostile, 1024), hostile);
  EXPECT_EQ(key.QueryDword("Shared"), 1u);
  EXPECT_EQ(Stored("Shared", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other")->data, DwordValue(2));
}

TEST_F(RegistryTest, AReaderInTheStoreDoesNotBlockAKeyFromCommitting) {
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  key.SetDword("ServerPort", 7800);
  ASSERT_EQ(key.Close(), S_OK);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM reg_values;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  key.SetDword("ServerPort", 7900);
  EXPECT_EQ(key.Close(), S_OK);
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(Stored("ServerPort")->data, DwordValue(7900));
}

TEST_F(RegistryTest, DeletingAMissingValueSaysFileNotFound) {
  RegistryKey key;
  ASSERT_EQ(key.Open(platform::kSettingsKeyPath), S_OK);
  EXPECT_EQ(key.DeleteValue("Missing"), static_cast<HRESULT>(0x80070002u));
}

TEST_F(RegistryTest, AnUnusableStoreFailsToOpenAndIsLeftAsItWas) {
  for (const Breakage breakage : {Breakage::FolderIsAFile, Breakage::StoreIsAFolder,
                                  Breakage::NotADatabase, Breakage::UnreadableFolder}) {
    SCOPED_TRACE(storetest::BreakageName(breakage));
    TearDown();
    SetUp();
    if (!Break(breakage)) continue;
    const bool junk = breakage == Breakage::NotADatabase;
    const std::string before = junk ? storetest::FileBytes(StoreFile()) : "";
    RegistryKey key;
    EXPECT_TRUE(FAILED(key.Open(platform::kSettingsKeyPath)));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(FAILED(key.SetDword("ServerPort", 1)));
    if (junk) {
      EXPECT_EQ(storetest::FileBytes(StoreFile()), before);
      EXPECT_FALSE(std::filesystem::exists(StoreFile() + "-wal"));
    }
  }
}

}  // namespace
