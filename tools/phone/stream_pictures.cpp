/*
 * Routes stream records to one decoder per camera slot: a reference record puts a new decoder in
 * the slot, and frame records use the one found there.
 */
#include "tools/phone/stream_pictures.h"

namespace phone {

FrameDecoder* StreamPictures::DecoderOf(int camera, bool create) {
  const int slot = CameraSlot(camera);
  // CameraSlot turns negative numbers into 0, so only the upper bound needs a check.
  if (slot >= kStreamCameras) return nullptr;
  auto& decoder = decoders_[static_cast<std::size_t>(slot)];
  if (create) {
    decoder = std::make_unique<FrameDecoder>();
    decoder->m_width = width_;
    decoder->m_height = height_;
    // Three bytes a pixel: 640 by 480 gives 921600.
    decoder->m_byteCount = width_ * height_ * 3;
  }
  return decoder.get();
}

std::unique_ptr<imaging::Picture> StreamPictures::Reference(const wire::ReferenceRecord& record) {
  FrameDecoder* decoder = DecoderOf(record.camera, true);
  if (decoder == nullptr) return nullptr;
  return decoder->DecodeStartFrame(record.body, record.header);
}

std::unique_ptr<imaging::Picture> StreamPictures::Frame(const wire::FrameRecord& record) {
  FrameDecoder* decoder = DecoderOf(record.camera, false);
  if (decoder == nullptr) return nullptr;
  return decoder->DecodeNextFrame(record.body, record.kind);
}

}  // namespace phone
