// libFuzzer target for the command channel: after the password, the input is what the phone
// sends on the command channel (acknowledgements, camera and recording commands, standby, any
// bytes at all), served by a real link thread. It must end in a closed conversation, never a
// fault or a thread that does not stop.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/link/fuzz/link_fuzz_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static linkfuzz::FuzzOwner owner(false);
  const std::string password = linkfuzz::Token("");
  std::vector<std::uint8_t> bytes(password.begin(), password.end());
  bytes.insert(bytes.end(), data, data + size);
  linkfuzz::RunDirect(owner, Channel::Command, bytes);
  return 0;
}
