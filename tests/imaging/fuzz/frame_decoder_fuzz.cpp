// libFuzzer target for the frame decoder. The input is a stream the way a recording holds it:
// byte 0 chooses the picture size, bytes 1–2 give the header length (little-endian), then the
// header, the start frame's body, and following frames each as a kind byte, a two-byte length
// and a body. Every call must end in a picture or none, never a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "imaging/frame_decoder.h"
#include "platform/message_box.h"

namespace {

// Boxes would flood the output; the decoder's answers are what matter here.
class SilentMessageBoxes final : public platform::MessageBoxService {
 public:
  int Show(const platform::MessageBoxRequest&) override { return platform::IDOK; }
};

struct Reader {
  std::span<const std::uint8_t> rest;
  std::size_t Length() {
    if (rest.size() < 2) return 0;
    const std::size_t n = rest[0] | (rest[1] << 8);
    rest = rest.subspan(2);
    return n;
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, rest.size());
    auto taken = rest.first(n);
    rest = rest.subspan(n);
    return taken;
  }
};

constexpr int kSizes[][2] = {{8, 8}, {16, 16}, {64, 48}, {176, 144}, {320, 240}, {352, 288}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentMessageBoxes boxes;
  static auto* installed = platform::InstallMessageBoxes(&boxes);
  (void)installed;
  if (size < 1) return 0;
  static auto decoder = std::make_unique<FrameDecoder>();
  const auto& picture = kSizes[data[0] % std::size(kSizes)];
  decoder->m_width = picture[0];
  decoder->m_height = picture[1];
  decoder->m_byteCount = picture[0] * picture[1] * 3;

  Reader reader{std::span(data + 1, size - 1)};
  const auto header = reader.Take(reader.Length());
  const auto startBody = reader.Take(reader.Length());
  decoder->DecodeStartFrame(startBody, header);
  for (int frames = 0; frames < 8 && !reader.rest.empty(); ++frames) {
    const std::uint8_t kind = reader.Take(1)[0];
    decoder->DecodeNextFrame(reader.Take(reader.Length()), kind);
  }
  return 0;
}
