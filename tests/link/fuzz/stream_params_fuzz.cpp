// libFuzzer target for the streaming channel: after the password, the input is what the phone
// sends on the streaming channel: the six bytes of streaming parameters (picture size, quality,
// threshold, quantisation step, camera mask), then its requests. A real link thread serves it
// and encodes the pictures asked for; whatever the parameters, it must answer or end the
// conversation, never fault or stall.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/link/fuzz/link_fuzz_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static linkfuzz::FuzzOwner owner(false);
  linkfuzz::RunDirectSignedIn(owner, Channel::Stream, std::span(data, size));
  return 0;
}
