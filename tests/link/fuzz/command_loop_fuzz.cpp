// libFuzzer target for the command channel: after the password, the input is what the phone
// sends on the command channel (acknowledgements, camera and recording commands, standby, any
// bytes at all), served by a real link thread. It must end in a closed conversation, never a
// fault or a thread that does not stop.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/link/fuzz/link_fuzz_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static linkfuzz::FuzzOwner owner(false);
  linkfuzz::RunDirectSignedIn(owner, Channel::Command, std::span(data, size));
  return 0;
}
