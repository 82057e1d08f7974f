// The few cryptographic operations the log-in needs, over OpenSSL: random tokens, digests and a
// comparison of secrets that takes the same time whatever they hold.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace web {

using Digest = std::array<std::uint8_t, 32>;

// `bytes` random bytes from the system's generator, as lower-case hexadecimal; empty when the
// generator fails (the caller refuses then).
std::string RandomHex(std::size_t bytes);
Digest Sha256(std::span<const std::uint8_t> bytes);
Digest Sha256(std::string_view text);
Digest HmacSha256(std::span<const std::uint8_t> key, std::string_view text);
std::string ToHex(std::span<const std::uint8_t> bytes);
// Hexadecimal of exactly out.size() bytes; false for anything else.
bool FromHex(std::string_view hex, std::span<std::uint8_t> out);
// "AB:CD:...": the way certificate fingerprints are shown.
std::string ColonHex(std::span<const std::uint8_t> bytes);

// True when both texts are equal. The time taken depends on neither text's contents nor their
// lengths: both are reduced to keyed digests first, and those are compared in constant time.
bool SecretsEqual(std::string_view a, std::string_view b);

}  // namespace web
