// Registry keys kept in one SQLite database, <settings folder>/registry.sqlite:
//
//   CREATE TABLE reg_values (key TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,
//                            data BLOB NOT NULL, PRIMARY KEY (key, name));
//
// `key` is the full key path, `type` the registry's type number; a REG_DWORD is 4 bytes
// little-endian, a REG_SZ its bytes and the terminating NUL. An open key is one transaction:
// closing commits, so whatever is written between opening and closing lands whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

enum RegistryType : std::uint32_t { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

// The key that holds the server's settings and its IP camera list.
inline constexpr const char* kSettingsKeyPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrelin\\QRV45";

// The store file: registry.sqlite in the settings folder.
std::string RegistryFilePath();

struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;

  bool operator==(const RegistryValue&) const = default;
};

// The reading rules of RegistryKey::QueryDword and QueryString, on a value already read.
std::optional<std::uint32_t> DwordOf(const RegistryValue& value);
std::optional<std::string> StringOf(const RegistryValue& value, std::size_t bufferSize);

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // A key dropped without Close is rolled back: nothing it wrote is kept.
  ~RegistryKey();

  // Opens the key at `path`, creating the store (folder, file, table) when missing, and begins
  // the key's transaction. Fails when the store cannot be opened, is not a database, or stays
  // locked by another writer beyond the busy time-out.
  HRESULT Open(const std::string& path);
  // Commits what was written and closes the key.
  HRESULT Close();
  bool IsOpen() const { return db_ != nullptr; }

  // The stored value as it is; nullopt when missing or when its data is neither a blob nor text.
  std::optional<RegistryValue> QueryValue(const std::string& name) const;
  // A value present as a 4-byte REG_DWORD; nullopt for anything else.
  std::optional<std::uint32_t> QueryDword(const std::string& name) const;
  // A REG_SZ read into a buffer of `bufferSize` bytes: the text up to its NUL. nullopt when the
  // value is missing, of another type, not NUL-terminated or longer than the buffer.
  std::optional<std::string> QueryString(const std::string& name, std::size_t bufferSize) const;

  HRESULT SetValue(const std::string& name, std::uint32_t type, std::span<const std::uint8_t> data);
  HRESULT SetDword(const std::string& name, std::uint32_t value);
  // Stores the text's bytes followed by the terminating NUL.
  HRESULT SetString(const std::string& name, std::string_view text);
  HRESULT SetBinary(const std::string& name, std::span<const std::uint8_t> data);
  // 0x80070002 (file not found) when there is no such value.
  HRESULT DeleteValue(const std::string& name);

 private:
  void Release();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  std::string path_;
};

}  // namespace platform
