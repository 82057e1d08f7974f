#include "platform/registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace platform {

namespace {

// How long a key waits for another writer (an outside tool, say) before the open fails.
constexpr int kBusyTimeoutMs = 3000;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS reg_values (key TEXT NOT NULL, name TEXT NOT NULL, "
    "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (key, name))";

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs a statement whose rows are not needed and gives its primary result code (a file that
// is not a database shows here, since SQLite only notices it on the first read).
int Step(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc & 0xFF;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_finalize(stmt);
  return rc & 0xFF;
}

bool Prepare(sqlite3* db, const char* sql, sqlite3_stmt** stmt) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
}

// Binds the data as a blob; an empty block is a zero-length blob, never NULL.
int BindData(sqlite3_stmt* stmt, int index, std::span<const std::uint8_t> data) {
  if (data.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
  return sqlite3_bind_blob64(stmt, index, data.data(), data.size(), SQLITE_TRANSIENT);
}

}  // namespace

std::string RegistryFilePath() {
  const std::string folder = SettingsFolder();
  return folder.empty() ? std::string() : folder + "/registry.sqlite";
}

RegistryKey::~RegistryKey() { Release(); }

HRESULT RegistryKey::Open(const std::string& path) {
  Release();
  std::string folder;
  const HRESULT hr = EnsureSettingsFolder(folder);
  if (FAILED(hr)) return hr;
  const std::string file = folder + "/registry.sqlite";
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Release();
    return E_FAIL;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL keeps readers (such as the sqlite3 tool) from blocking a save, FULL makes a commit
  // durable before Close returns, and secure_delete zeroes what a replaced value leaves behind.
  // Where WAL cannot be had (no support, or a reader holds a store still in rollback mode) the
  // rollback journal stays, which is just as atomic.
  const int journal = Step(db_, "PRAGMA journal_mode=WAL");
  const bool ready = (journal == SQLITE_DONE || journal == SQLITE_BUSY) &&
                     Exec(db_, "PRAGMA synchronous=FULL") &&
                     Exec(db_, "PRAGMA secure_delete=ON") && Exec(db_, "BEGIN IMMEDIATE") &&
                     Exec(db_, kCreateTable) &&
                     Prepare(db_, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2",
                             &select_) &&
                     Prepare(db_,
                             "INSERT OR REPLACE INTO reg_values (key, name, type, data) "
                             "VALUES (?1, ?2, ?3, ?4)",
                             &upsert_) &&
                     Prepare(db_, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2", &delete_);
  if (!ready) {
    Release();
    return E_FAIL;
  }
  path_ = path;
  return S_OK;
}

HRESULT RegistryKey::Close() {
  if (!db_) return E_FAIL;
  const bool committed = Exec(db_, "COMMIT");
  Release();
  return committed ? S_OK : E_FAIL;
}

void RegistryKey::Release() {
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_);
  select_ = upsert_ = delete_ = nullptr;
  // Closing with the transaction still open rolls it back.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
}

std::optional<RegistryValue> RegistryKey::QueryValue(const std::string& name) const {
  if (!db_) return std::nullopt;
  sqlite3_reset(select_);
  sqlite3_bind_text(select_, 1, path_.data(), static_cast<int>(path_.size()), SQLITE_STATIC);
  sqlite3_bind_text(select_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  std::optional<RegistryValue> value;
  if (sqlite3_step(select_) == SQLITE_ROW) {
    const int storage = sqlite3_column_type(select_, 1);
    if (storage == SQLITE_BLOB || storage == SQLITE_TEXT) {
      RegistryValue found;
      found.type = static_cast<std::uint32_t>(sqlite3_column_int64(select_, 0));
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select_, 1));
      const int size = sqlite3_column_bytes(select_, 1);
      if (bytes && size > 0) found.data.assign(bytes, bytes + size);
      value = std::move(found);
    }
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return value;
}

std::optional<std::uint32_t> DwordOf(const RegistryValue& value) {
  if (value.type != REG_DWORD || value.data.size() != 4) return std::nullopt;
  const auto& d = value.data;
  return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
         static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

std::optional<std::string> StringOf(const RegistryValue& value, std::size_t bufferSize) {
  if (value.type != REG_SZ) return std::nullopt;
  const auto& d = value.data;
  if (d.empty() || d.size() > bufferSize || d.back() != 0) return std::nullopt;
  const auto* chars = reinterpret_cast<const char*>(d.data());
  return std::string(chars, strnlen(chars, d.size()));
}

std::optional<std::uint32_t> RegistryKey::QueryDword(const std::string& name) const {
  const auto value = QueryValue(name);
  return value ? DwordOf(*value) : std::nullopt;
}

std::optional<std::string> RegistryKey::QueryString(const std::string& name,
                                                    std::size_t bufferSize) const {
  const auto value = QueryValue(name);
  return value ? StringOf(*value, bufferSize) : std::nullopt;
}

HRESULT RegistryKey::SetValue(const std::string& name, std::uint32_t type,
                              std::span<const std::uint8_t> data) {
  if (!db_) return E_FAIL;
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, path_.data(), static_cast<int>(path_.size()), SQLITE_STATIC);
  sqlite3_bind_text(upsert_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  sqlite3_bind_int64(upsert_, 3, type);
  const bool ok = BindData(upsert_, 4, data) == SQLITE_OK && sqlite3_step(upsert_) == SQLITE_DONE;
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return ok ? S_OK : E_FAIL;
}

HRESULT RegistryKey::SetDword(const std::string& name, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  return SetValue(name, REG_DWORD, bytes);
}

HRESULT RegistryKey::SetString(const std::string& name, std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return SetValue(name, REG_SZ, bytes);
}

HRESULT RegistryKey::SetBinary(const std::string& name, std::span<const std::uint8_t> data) {
  return SetValue(name, REG_BINARY, data);
}

HRESULT RegistryKey::DeleteValue(const std::string& name) {
  if (!db_) return E_FAIL;
  sqlite3_reset(delete_);
  sqlite3_bind_text(delete_, 1, path_.data(), static_cast<int>(path_.size()), SQLITE_STATIC);
  sqlite3_bind_text(delete_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  const bool ok = sqlite3_step(delete_) == SQLITE_DONE;
  const bool deleted = ok && sqlite3_changes(db_) > 0;
  sqlite3_reset(delete_);
  sqlite3_clear_bindings(delete_);
  if (!ok) return E_FAIL;
  return deleted ? S_OK : HresultFromErrno(ENOENT);
}

}  // namespace platform
