// A fresh settings folder per test (XDG_CONFIG_HOME points at a new temporary folder) and direct
// access to the store file, the way an outside tool reads and writes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/recording_message_boxes.h"

namespace storetest {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text);
Bytes TextValue(const std::string& text);  // the text and its NUL
Bytes DwordValue(std::uint32_t value);
std::string FileBytes(const std::string& path);

// Ways of making the store impossible to open or create.
enum class Breakage { FolderIsAFile, StoreIsAFolder, NotADatabase, UnreadableFolder };
const char* BreakageName(Breakage breakage);

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string ConfigHome() const { return configHome_; }
  std::string Folder() const { return configHome_ + "/orvelo"; }
  std::string StoreFile() const { return Folder() + "/registry.sqlite"; }

  // Row access on the store file, outside the registry layer; `key` defaults to the settings key.
  void Put(const std::string& name, std::uint32_t type, const Bytes& data,
           const std::string& key = platform::kSettingsKeyPath);
  void Remove(const std::string& name);
  std::optional<platform::RegistryValue> Stored(const std::string& name,
                                                const std::string& key = platform::kSettingsKeyPath);
  // The settings key's value names in the order they were last written.
  std::vector<std::string> NamesInWriteOrder();
  void Sql(const std::string& sql);

  // Breaks the store; false when this run cannot (an unreadable folder is readable to root).
  bool Break(Breakage breakage);
  // Every byte of every file under the settings folder, for content checks.
  std::string AllFileBytes() const;

  testsupport::RecordingMessageBoxes boxes;

 private:
  std::string configHome_;
};

}  // namespace storetest
