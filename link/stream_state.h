// What a link streams: the phone's picture parameters, the camera it watches, and the buffers
// and encoders frames are encoded into and sent from. Reserved once with the link: nothing is
// allocated per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "imaging/frame_encoder.h"
#include "link/wire_codec.h"
#include "platform/threading.h"

constexpr int kLinkCameras = 6;
constexpr std::size_t kStreamHeaderBytes = 4096;
constexpr std::size_t kFrameBodyBytes = 131072;

// The highest camera index below `limit` whose bit is in `mask`; -1 when none is. Its record
// carries the interval field in multi-camera streaming.
int HighestSelectedCamera(std::uint8_t mask, int limit);

struct StreamState {
  StreamState();

  // Takes the phone's streaming parameters; false when the codec cannot serve the pictures
  // they ask for (nothing is encoded then).
  bool TakeParams(const wire::StreamParams& params);
  // Sets up encoder `slot` for a reference frame at the server's `EncodingQuality`.
  void SetUpEncoder(int slot, std::int32_t encodingQuality);
  // The camera whose picture goes into `slot`: the slot itself in multi-camera streaming,
  // otherwise the selected camera.
  int SourceCamera(int slot) const { return multiCamera ? slot : selectedCamera.load(); }
  // Main window's thread: the camera single-camera streaming shows from now on.
  void SelectCamera(int camera) { selectedCamera = camera; }

  // The records of `slot`, as they go on the wire from these buffers.
  wire::ReferenceRecordFields ReferenceRecord(int slot, std::uint32_t interval) const;
  wire::FrameRecordFields FrameRecord(int slot, std::uint32_t interval, std::uint16_t number) const;

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t thresholdPercent = 0;
  std::uint8_t qualityPercent = 0;
  std::uint8_t quantStep = 0;
  std::atomic<std::int32_t> selectedCamera{0};
  std::atomic<bool> multiCamera{false};
  std::atomic<std::uint8_t> cameraMask{0};

  // The main window has filled the buffers with the next following frame.
  platform::ManualResetEvent frameReady;
  std::array<std::uint8_t, kStreamHeaderBytes> streamHeader{};
  std::int32_t headerLength = 0;
  std::array<std::array<std::uint8_t, kFrameBodyBytes>, kLinkCameras> frameBody{};
  std::array<std::int32_t, kLinkCameras> bodyLength{};
  std::array<std::uint8_t, kLinkCameras> frameKind{};
  std::array<std::uint8_t, kLinkCameras> recordingFlag{};
  std::array<std::unique_ptr<FrameEncoder>, kLinkCameras> encoders;
  // One record at a time is laid out here and handed to the socket in one send.
  std::array<std::uint8_t, wire::kMaxRecordBytes> recordBuffer{};
};
