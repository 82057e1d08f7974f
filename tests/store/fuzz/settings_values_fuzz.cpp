// libFuzzer target for the settings store's value reader. The input is a list of stored values,
// each as a name byte (one of the record's stored names, taken modulo their count), a type byte,
// a two-byte length (little-endian) and the data. Every input must read into a record whose texts
// fit their read buffers and whose unreadable password is empty, never a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/message_box.h"
#include "platform/protect.h"
#include "shell/settings_store.h"

namespace {

// Boxes would flood the output; the reader's answers are what matter here.
class SilentMessageBoxes final : public platform::MessageBoxService {
 public:
  int Show(const platform::MessageBoxRequest&) override { return platform::IDOK; }
};

// Every name the reader asks for, the date's three parts included.
std::vector<std::string> StoredNames() {
  std::vector<std::string> names;
  ServerSettings record;
  ForEachSetting(record, [&](const std::string& name, const SettingsField& field, const auto&) {
    if (field.kind == SettingKind::Date) {
      for (const char* part : {"Year", "Month", "Day"}) names.push_back(name + part);
    } else {
      names.push_back(name);
    }
  });
  return names;
}

// A machine key of its own, so protected blocks meet a real key and the user's settings folder
// is never touched.
void UseOwnSettingsFolder() {
  if (std::getenv("XDG_CONFIG_HOME") == nullptr) {
    std::string folder = (std::filesystem::temp_directory_path() / "orvelo-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  if (!platform::Protect("")) std::abort();
}

struct Reader {
  std::span<const std::uint8_t> rest;
  std::uint8_t Byte() {
    if (rest.empty()) return 0;
    const std::uint8_t b = rest[0];
    rest = rest.subspan(1);
    return b;
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, rest.size());
    auto taken = rest.first(n);
    rest = rest.subspan(n);
    return taken;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentMessageBoxes boxes;
  static auto* installed = platform::InstallMessageBoxes(&boxes);
  (void)installed;
  static const std::vector<std::string> names = StoredNames();
  static const bool ready = (UseOwnSettingsFolder(), true);
  (void)ready;

  std::map<std::string, platform::RegistryValue> stored;
  Reader reader{std::span(data, size)};
  while (!reader.rest.empty()) {
    const std::string& name = names[reader.Byte() % names.size()];
    platform::RegistryValue value;
    value.type = reader.Byte();
    const std::size_t length = reader.Byte() | (static_cast<std::size_t>(reader.Byte()) << 8);
    const auto bytes = reader.Take(length);
    value.data.assign(bytes.begin(), bytes.end());
    stored[name] = std::move(value);
  }

  ServerSettings settings;
  const std::int32_t port = settings.ServerPort;
  ReadSettingsValues(
      [&](const std::string& name) -> std::optional<platform::RegistryValue> {
        const auto found = stored.find(name);
        if (found == stored.end()) return std::nullopt;
        return found->second;
      },
      settings);

  if (settings.ServerPort != port) std::abort();  // the first-run marker is not the reader's
  if (settings.ServerPasswordUnreadable && !settings.ServerPassword.empty()) std::abort();
  ForEachSetting(settings, [](const std::string&, const SettingsField& field, const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      if (value.size() >= field.buffer) std::abort();
    }
  });
  return 0;
}
