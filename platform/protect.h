// Secrets at rest: byte blocks sealed with libsodium's secretbox (XSalsa20-Poly1305) under a
// 32-byte key kept in <settings folder>/machine.key, which the first use creates with mode 0600.
// A block is the 24-byte nonce followed by the sealed secret and its 16-byte tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The machine key's file.
std::string MachineKeyPath();

// Seals the secret; nullopt when the machine key can be neither read nor created.
std::optional<std::vector<std::uint8_t>> Protect(std::string_view secret);
// Opens a block sealed on this machine; nullopt when the block is too short, was sealed under
// another key or was altered, or when there is no usable machine key.
std::optional<std::string> Unprotect(std::span<const std::uint8_t> block);

}  // namespace platform
