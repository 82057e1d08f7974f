#include "platform/protected_value.h"

#include "platform/protect.h"

namespace platform {

std::optional<std::string> QueryPassword(const RegistryKey& key, const std::string& name,
                                         std::size_t bufferSize) {
  return PasswordOf(key.QueryValue(name), bufferSize);
}

std::optional<std::string> PasswordOf(const std::optional<RegistryValue>& value,
                                      std::size_t bufferSize) {
  if (!value) return std::string();
  if (value->type == REG_SZ) return StringOf(*value, bufferSize);
  if (value->type != REG_BINARY) return std::nullopt;
  auto secret = Unprotect(value->data);
  if (!secret || secret->size() >= bufferSize) return std::nullopt;
  return secret;
}

HRESULT SetPassword(RegistryKey& key, const std::string& name, std::string_view password) {
  const auto block = Protect(password);
  if (!block) return E_FAIL;
  return key.SetBinary(name, *block);
}

}  // namespace platform
