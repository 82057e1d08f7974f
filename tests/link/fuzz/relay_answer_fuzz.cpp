// libFuzzer target for a link in relay mode: the input is what the relay sends back, starting
// with its answers to the two sign-ons. Byte 0 gives how many of the following bytes go to the
// streaming connection; the rest go to the command connection. The link must sign on, refuse,
// or retry, and stop cleanly in every case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/link/fuzz/link_fuzz_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static linkfuzz::FuzzOwner owner(true);
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::size_t split = std::min<std::size_t>(data[0], rest.size());
  linkfuzz::RunRelay(owner, rest.first(split), rest.subspan(split));
  return 0;
}
