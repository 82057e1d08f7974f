// libFuzzer target for the page's messages. The input is one message as the page sends it: a
// JSON command when it begins with '{' or a blank, otherwise a binary message (the phone's
// acknowledgement token). A command read must hold values in their ranges, and its error text
// must go into a JSON answer; a stream request the parser takes must be served: reference and
// following frames encoded from a source's pictures, every record read back by the phone's
// readers, or refused before anything is encoded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "capture/no_video_frame.h"
#include "link/stream_state.h"
#include "link/wire_codec.h"
#include "web/viewer_commands.h"
#include "web/viewer_stream.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Two cameras of plain pictures, made anew at each picture taken; any other index is the NO
// VIDEO stand-in.
class PlainSource : public web::ViewerSource {
 public:
  PlainSource() {
    for (int c = 0; c < 2; ++c) {
      auto picture = imaging::Picture::Create(320, 240);
      std::memset(picture->Bits(), 40 + 60 * c, picture->ByteCount());
      pictures_[c] = std::move(picture);
      stores_[c]->SetOnDemand([this, c](FrameStore& store) { store.Publish(pictures_[c]); });
    }
    noVideo_->Publish(SharedNoVideoBitmap());
  }
  std::string SiteName() override { return "fuzz"; }
  std::vector<web::ViewerCamera> Cameras() override { return {{0, "a", false}, {1, "b", true}}; }
  int CameraCount() override { return 2; }
  std::shared_ptr<FrameStore> CameraStore(int camera) override {
    return camera >= 0 && camera < 2 ? stores_[camera] : noVideo_;
  }
  bool IsCameraRecording(int camera) override { return camera == 1; }
  void StartCameraRecording(int) override {}
  void StopCameraRecording(int) override {}
  int CheckMotion() override { return -1; }
  std::int32_t EncodingQuality() override { return 85; }
  std::int32_t MinimumFrameInterval() override { return 62; }
  std::optional<std::string> ServerPassword() override { return "x"; }

 private:
  std::shared_ptr<const imaging::Picture> pictures_[2];
  std::shared_ptr<FrameStore> stores_[2] = {std::make_shared<FrameStore>(), std::make_shared<FrameStore>()};
  std::shared_ptr<FrameStore> noVideo_ = std::make_shared<FrameStore>();
};

void CheckRecords(web::ViewerStream& stream, bool reference) {
  int records = 0;
  for (std::span<const std::uint8_t> record = stream.NextRecord(); !record.empty(); record = stream.NextRecord()) {
    wire::BufferSource source(record);
    bool read = false;
    if (reference) {
      wire::ReferenceRecord out;
      read = wire::ReadReferenceRecord(source, stream.MultiCamera(), out);
    } else {
      wire::FrameRecord out;
      read = wire::ReadFrameRecord(source, stream.MultiCamera(), out);
    }
    if (!read || source.Remaining() != 0) Fail("a record does not read back");
    if (++records > resources::kCameras) Fail("more records than camera slots");
  }
}

void CheckCommand(std::string_view text) {
  web::ViewerCommand command;
  std::string error;
  if (!web::ParseViewerCommand(text, command, error)) {
    if (error.empty()) Fail("a refusal without a reason");
    // The answer must be writable whatever the command's text held.
    const std::string answer =
        nlohmann::json{{"error", error}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (answer.empty()) Fail("no answer");
    return;
  }
  if (command.camera < -1 || command.camera >= resources::kCameras) Fail("a camera out of range");
  if (command.kind != web::ViewerCommandKind::Stream) return;
  const wire::PictureSize size = command.params.Size();
  if (size.width <= 0 || size.height <= 0) Fail("a size that is no size");
  static PlainSource source;
  auto stream = std::make_unique<web::ViewerStream>(source, [] { return false; });
  if (!stream->Take(command.params, command.camera)) return;
  stream->PrepareReferenceFrames();
  CheckRecords(*stream, true);
  for (int i = 0; i < 2; ++i) {
    stream->PrepareFollowingFrames(kReferenceInterval);
    CheckRecords(*stream, false);
  }
}

void CheckBinary(std::span<const std::uint8_t> bytes) {
  wire::BufferSource source(bytes);
  char token[wire::kFixedTextBuffer];
  if (!wire::ReadTextFixed(source, token)) return;
  // The viewer takes acknowledgements only: a token that begins with 'F', whatever follows.
  const wire::Command command = wire::ParseCommand(token);
  if ((command.kind == wire::CommandKind::Acknowledgement) != (bytes.size() > 1 && bytes[0] > 0 && bytes[1] == 'F')) {
    Fail("an acknowledgement told wrongly");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size > 0 && (data[0] == '{' || data[0] == ' ')) {
    CheckCommand({reinterpret_cast<const char*>(data), size});
  } else {
    CheckBinary(bytes);
  }
  return 0;
}
