// The page's commands: small JSON text messages, one object each with a "cmd" member.
//
//   {"cmd":"stream", "camera":0 | "cameras":[0,2], "width":320, "height":240,
//    "quality":80, "threshold":20, "step":4}   what to stream: one camera or several (a grid),
//                                              the picture size and the phone's parameters
//   {"cmd":"camera", "camera":2}               show camera 2
//   {"cmd":"next"}  {"cmd":"prev"}             the next or previous camera
//   {"cmd":"record", "camera":1}               start recording camera 1
//   {"cmd":"stoprecord", "camera":1}           stop recording it
//   {"cmd":"standby"}                          stop streaming and watch for motion
//   {"cmd":"wake"}                             end a standby without motion
//
// Frame acknowledgements are not JSON: they are the phone's 'F' command token, sent as a binary
// message (wire::WriteAcknowledgement).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/wire_codec.h"

namespace web {

enum class ViewerCommandKind { Stream, Camera, Next, Prev, Record, StopRecord, Standby, Wake };

struct ViewerCommand {
  ViewerCommandKind kind = ViewerCommandKind::Next;
  // Camera, Record, StopRecord; Stream in single-camera streaming (-1: the one selected).
  int camera = -1;
  // Stream: the parameters as a phone sends them; cameraMask 0 for one camera.
  wire::StreamParams params;
};

// The largest command accepted; a longer message is refused unread.
inline constexpr std::size_t kMaxCommandBytes = 1024;

// False with the reason in `error` (a text for the page) for anything but a well-formed command.
bool ParseViewerCommand(std::string_view text, ViewerCommand& out, std::string& error);

// The phone's size codes for a picture size; false for a size they cannot express.
bool EncodePictureSize(int width, int height, std::uint8_t& widthCode, std::uint8_t& heightCode);

}  // namespace web
