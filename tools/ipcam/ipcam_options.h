// What an orvelo-ipcam camera serves and how it misbehaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/socket.h"

namespace ipcam {

// The faults a real camera shows, one at a time, in every picture reply.
enum class Fault {
  kNone,
  kSlow,     // the picture dripped a little at a time, far slower than any client waits
  kHuge,     // a reply of hugeBytes bytes: the picture, then filler
  kEndless,  // the picture, then filler that never ends
  kNotJpeg,  // an HTML page instead of a picture
  kStatus,   // an error status with a short text
  kBomb,     // a decompression bomb: 206 bytes of an 8192 × 8192 progressive, arithmetic-coded picture
};

struct IpCamOptions {
  std::uint32_t address = platform::kLoopbackAddress;
  std::uint16_t port = 0;  // 0: the system chooses
  // Where the login and picture requests go (the paths of the usual camera URLs).
  std::string loginPath = "/login.cgi";
  std::string picturePath = "/showimg_pda.cgi";
  // When set, a login counts only with this user name and password ($login_un and $login_pw).
  std::optional<std::string> user;
  std::optional<std::string> password;
  // Picture requests without the session cookie of a login are refused with 403.
  bool requireLogin = false;

  // The pictures: the JPEG files of a folder in name order, looping; without a folder a moving
  // test scene of width × height at the JPEG quality.
  std::filesystem::path folder;
  int width = 640;
  int height = 480;
  int quality = 80;
  // The camera's frame clock: pictures a second; 0 gives each picture request the next picture.
  unsigned fps = 10;
  // The picture stays until the camera is told to move on (NextPicture, SIGUSR2 to the
  // program): a still scene that changes exactly when a test wants it to.
  bool hold = false;

  // Pictures sent as four-component JPEGs in Adobe's inverted CMYK rather than YCbCr.
  bool cmyk = false;

  Fault fault = Fault::kNone;
  std::size_t hugeBytes = 0;
  int status = 0;
  // Every login and picture request is first sent on through this many redirects (302 to the
  // same URL with a hop count added to its query).
  unsigned redirects = 0;
  // Every picture reply sets this many cookies, each of a name never used before and a value of
  // cookieBytes bytes, and carries headerBytes bytes of header lines besides.
  unsigned floodCookies = 0;
  std::size_t cookieBytes = 16;
  std::size_t headerBytes = 0;
  // After this many picture replies the camera goes down: it stops listening and answering.
  std::optional<std::uint64_t> downAfter;
};

}  // namespace ipcam
