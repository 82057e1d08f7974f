// An encoder and a decoder on the heap with callers' buffers of the usual sizes, and a record
// of the message boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/frame_decoder.h"
#include "imaging/frame_encoder.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/recording_message_boxes.h"

class CodecFixture : public ::testing::Test {
 protected:
  void Configure(int width, int height, int quality = 80, int step = 4, double threshold = 0.2) {
    encoder->m_width = width;
    encoder->m_height = height;
    encoder->m_quality = quality;
    encoder->m_byteCount = width * height * 3;
    encoder->m_step = step;
    encoder->m_threshold = threshold;
    decoder->m_width = width;
    decoder->m_height = height;
    decoder->m_byteCount = width * height * 3;
  }

  HRESULT Start(imaging::Picture& frame) {
    return encoder->EncodeStartFrame(frame, body, bodyLength, header, headerLength);
  }
  HRESULT Next(imaging::Picture& frame) {
    return encoder->EncodeNextFrame(frame, body, bodyLength, kind);
  }
  std::span<const std::uint8_t> Body() const {
    return std::span(body).first(static_cast<std::size_t>(bodyLength));
  }
  std::span<const std::uint8_t> Header() const {
    return std::span(header).first(static_cast<std::size_t>(headerLength));
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.Shown()) texts.push_back(box.text);
    return texts;
  }

  testsupport::RecordingMessageBoxes boxes;
  std::unique_ptr<FrameEncoder> encoder = std::make_unique<FrameEncoder>();
  std::unique_ptr<FrameDecoder> decoder = std::make_unique<FrameDecoder>();
  std::vector<std::uint8_t> body = std::vector<std::uint8_t>(imaging::kMaxBodyBytes);
  std::vector<std::uint8_t> header = std::vector<std::uint8_t>(imaging::kMaxHeaderBytes);
  std::int32_t bodyLength = -1;
  std::int32_t headerLength = -1;
  std::uint8_t kind = 0xEE;
};
