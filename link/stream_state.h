// What a link streams: the phone's picture parameters, the camera it watches, and the buffers
// and encoders frames are encoded into and sent from. Reserved once with the link (the picture
// encodes work on once per picture size): nothing is allocated per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/frame_store.h"
#include "imaging/frame_encoder.h"
#include "link/wire_codec.h"
#include "platform/threading.h"
#include "resources/resource_ids.h"

constexpr std::size_t kStreamHeaderBytes = 4096;
constexpr std::size_t kFrameBodyBytes = 131072;

// The highest camera index below `limit` whose bit is in `mask`; -1 when none is. Its record
// carries the interval field in multi-camera streaming.
int HighestSelectedCamera(std::uint8_t mask, int limit);

// A camera that has just started gives its first picture within its own bounds (a network
// camera's connection and request time-outs): a reference frame waits that long for it, and
// looks this often whether `stopped` says its stream has ended.
constexpr std::uint32_t kFirstPictureWaitMs = 7000;
constexpr std::uint32_t kStopLookMs = 20;
// A camera that decodes just large enough for its readers gives a new reader of a larger size
// a picture of that size with its next fetch: a reference waits this long for it rather than
// start from an enlarged one, which difference frames below the threshold never sharpen.
constexpr std::uint32_t kLargerPictureWaitMs = 1000;
// Waits for the camera's first picture, and then for one that covers width × height (0: any)
// when the latest is smaller and the camera has more.
void AwaitPicture(FrameStore& store, int width, int height, const std::function<bool()>& stopped);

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

  // Streaming thread: `slot` watches `store` at its encoder's size every `intervalMs`, so the
  // camera is asked for pictures as often (a camera nobody watches asks for none).
  void Watch(int slot, const std::shared_ptr<FrameStore>& store, std::uint32_t intervalMs);
  // Streaming thread: `store`'s picture for `slot`, encoded into its buffers (a start frame or a
  // following frame, which watches the store first) at the encoder's size. A camera that gives
  // no picture leaves the buffers as they are; so does one without a new picture since the
  // slot's last, so that its previous body is sent again. EncodeNextFrame is false when the
  // camera gives no picture at all.
  void EncodeStartFrame(int slot, const std::shared_ptr<FrameStore>& store);
  bool EncodeNextFrame(int slot, const std::shared_ptr<FrameStore>& store, std::uint32_t intervalMs);
  // The phone wants no pictures for now: the cameras are told.
  void ReleaseWatches();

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

  std::array<std::uint8_t, kStreamHeaderBytes> streamHeader{};
  std::int32_t headerLength = 0;
  std::array<std::array<std::uint8_t, kFrameBodyBytes>, resources::kCameras> frameBody{};
  std::array<std::int32_t, resources::kCameras> bodyLength{};
  std::array<std::uint8_t, resources::kCameras> frameKind{};
  std::array<std::uint8_t, resources::kCameras> recordingFlag{};
  std::array<std::unique_ptr<FrameEncoder>, resources::kCameras> encoders;
  // Per slot: the camera's store its last picture came from (and that picture's number), and
  // the slot's interest in the camera's pictures.
  std::array<std::weak_ptr<FrameStore>, resources::kCameras> encodedFrom;
  std::array<std::uint64_t, resources::kCameras> encodedSequence{};
  std::array<FrameWatch, resources::kCameras> watches;
  // The picture an encode works on, as the encoders change it in place: the phone's size.
  std::unique_ptr<imaging::Picture> work;
  // One record at a time is laid out here and handed to the socket in one send.
  std::array<std::uint8_t, wire::kMaxRecordBytes> recordBuffer{};
};
