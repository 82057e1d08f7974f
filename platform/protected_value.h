// Passwords kept in a registry key: always written as a protected block (REG_BINARY), read
// from such a block or, as an outside tool may have left it, from plain text (REG_SZ).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace platform {

// The password, or the empty text when the value is missing. nullopt when a value is there but
// gives no password: a block that does not open on this machine (altered, sealed under another
// key, no usable machine key), a text or secret that does not fit a buffer of `bufferSize` bytes
// with its terminating NUL, or a value of another type. Such a value never reads as empty, so a
// damaged store cannot turn a password into no password.
std::optional<std::string> QueryPassword(const RegistryKey& key, const std::string& name,
                                         std::size_t bufferSize);
// The same rules on a value already read (nullopt: the value is missing).
std::optional<std::string> PasswordOf(const std::optional<RegistryValue>& value,
                                      std::size_t bufferSize);

// Writes the protected block. When no block can be made (no usable machine key) nothing is
// written and the result is a failure: a password is never stored in the clear.
HRESULT SetPassword(RegistryKey& key, const std::string& name, std::string_view password);

}  // namespace platform
