#include "tests/store/store_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace storetest {

namespace fs = std::filesystem;

namespace {

// One connection to the store file for one statement, as a tool would open it.
class Db {
 public:
  explicit Db(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open " + file);
    sqlite3_exec(db_,
                 "CREATE TABLE IF NOT EXISTS reg_values (key TEXT NOT NULL, name TEXT NOT NULL, "
                 "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (key, name))",
                 nullptr, nullptr, nullptr);
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    return stmt;
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

void Finish(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error("step failed");
}

}  // namespace

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes TextValue(const std::string& text) {
  Bytes bytes = BytesOf(text);
  bytes.push_back(0);
  return bytes;
}

Bytes DwordValue(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

const char* BreakageName(Breakage breakage) {
  switch (breakage) {
    case Breakage::FolderIsAFile: return "settings folder is a file";
    case Breakage::StoreIsAFolder: return "store file is a folder";
    case Breakage::NotADatabase: return "store file is not a database";
    case Breakage::UnreadableFolder: return "settings folder is unreadable";
  }
  return "";
}

void StoreTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "orvelo-store-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  configHome_ = pattern;
  setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
}

void StoreTest::TearDown() {
  std::error_code ignored;
  fs::permissions(Folder(), fs::perms::owner_all, ignored);
  fs::remove_all(configHome_, ignored);
  unsetenv("XDG_CONFIG_HOME");
}

void StoreTest::Put(const std::string& name, std::uint32_t type, const Bytes& data,
                    const std::string& key) {
  fs::create_directories(Folder());
  Db db(StoreFile());
  sqlite3_stmt* stmt = db.Prepare("INSERT OR REPLACE INTO reg_values VALUES (?1, ?2, ?3, ?4)");
  sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 3, type);
  if (data.empty()) {
    sqlite3_bind_zeroblob(stmt, 4, 0);
  } else {
    sqlite3_bind_blob(stmt, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  }
  Finish(stmt);
}

void StoreTest::Remove(const std::string& name) {
  Db db(StoreFile());
  sqlite3_stmt* stmt = db.Prepare("DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
  sqlite3_bind_text(stmt, 1, platform::kSettingsKeyPath, -1, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  Finish(stmt);
}

std::optional<platform::RegistryValue> StoreTest::Stored(const std::string& name,
                                                         const std::string& key) {
  if (!fs::exists(StoreFile())) return std::nullopt;
  Db db(StoreFile());
  sqlite3_stmt* stmt =
      db.Prepare("SELECT type, typeof(data), data FROM reg_values WHERE key = ?1 AND name = ?2");
  sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  std::optional<platform::RegistryValue> value;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "blob") << name;
    platform::RegistryValue v;
    v.type = static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 0));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 2));
    v.data.assign(bytes, bytes + sqlite3_column_bytes(stmt, 2));
    value = std::move(v);
  }
  sqlite3_finalize(stmt);
  return value;
}

std::vector<std::string> StoreTest::NamesInWriteOrder() {
  Db db(StoreFile());
  sqlite3_stmt* stmt = db.Prepare("SELECT name FROM reg_values WHERE key = ?1 ORDER BY rowid");
  sqlite3_bind_text(stmt, 1, platform::kSettingsKeyPath, -1, SQLITE_STATIC);
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  return names;
}

void StoreTest::Sql(const std::string& sql) {
  Db db(StoreFile());
  char* error = nullptr;
  if (sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "sql failed";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

bool StoreTest::Break(Breakage breakage) {
  switch (breakage) {
    case Breakage::FolderIsAFile:
      std::ofstream(Folder()) << "not a folder";
      return true;
    case Breakage::StoreIsAFolder:
      fs::create_directories(StoreFile());
      return true;
    case Breakage::NotADatabase:
      fs::create_directories(Folder());
      std::ofstream(StoreFile()) << "These are the settings, one per line:\nServerPort=7800\n";
      return true;
    case Breakage::UnreadableFolder:
      if (geteuid() == 0) return false;
      fs::create_directories(Folder());
      fs::permissions(Folder(), fs::perms::none);
      return true;
  }
  return false;
}

std::string StoreTest::AllFileBytes() const {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(configHome_)) {
    if (entry.is_regular_file()) all += FileBytes(entry.path().string());
  }
  return all;
}

}  // namespace storetest
