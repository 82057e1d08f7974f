// What one web viewer streams: the phone's streaming state (parameters, encoders, buffers,
// the watches on the cameras' pictures) and pace, fed from the cameras' FrameStores on the
// viewer's own thread, as a phone link's streaming thread feeds its own. It lays out the very
// records a phone gets on its streaming channel, one at a time, in one reserved buffer: nothing
// is allocated per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "link/frame_pace.h"
#include "link/stream_state.h"
#include "link/wire_codec.h"
#include "web/viewer_source.h"

namespace web {

class ViewerStream {
 public:
  // `stopped` says when the viewer has ended: a reference frame waits no longer for a camera's
  // first picture then.
  ViewerStream(ViewerSource& source, std::function<bool()> stopped);

  // The page's request: parameters as a phone sends them, and in single-camera streaming the
  // camera to show (-1 keeps the selection). False when the codec cannot serve the pictures
  // asked for; nothing is streamed then.
  bool Take(const wire::StreamParams& params, int camera);
  bool MultiCamera() const { return state_.multiCamera; }
  std::uint8_t CameraMask() const { return state_.cameraMask; }
  int Width() const { return state_.width; }
  int Height() const { return state_.height; }
  int SelectedCamera() const { return state_.selectedCamera; }
  void SelectCamera(int camera) { state_.SelectCamera(camera); }

  // Starts the records of the reference frames of every camera streamed (encoded as each is
  // taken); the frame numbering starts again.
  void PrepareReferenceFrames();
  // Encodes the following frame of every camera streamed from its latest picture (the cameras
  // told they are watched every `intervalMs`), then starts their records.
  void PrepareFollowingFrames(std::uint32_t intervalMs);
  // The next record of what was prepared, laid out in the record buffer (valid until the next
  // call); empty when they have all been taken.
  std::span<const std::uint8_t> NextRecord();
  // The viewer wants no pictures for now (a standby): the cameras are told.
  void ReleaseWatches() { state_.ReleaseWatches(); }

  FramePace pace;

 private:
  enum class Pending { None, Reference, Frames };
  // The camera slots streamed, lowest first, after `slot`; -1 when none is left.
  int NextSlot(int slot) const;
  // Sets the encoder of `slot` up and encodes a start frame of its camera.
  void EncodeReferenceFrame(int slot);

  ViewerSource& source_;
  const std::function<bool()> stopped_;
  StreamState state_;
  bool hasParams_ = false;
  Pending pending_ = Pending::None;
  int slot_ = -1;
  // The slot whose record carries the interval field.
  int last_ = -1;
  // Frame records go only for cameras below this, taken when the frames were encoded.
  int cameraLimit_ = 0;
};

}  // namespace web
