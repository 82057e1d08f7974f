// The command line of orvelo-phone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/phone/picture_files.h"
#include "tools/phone/phone_protocol.h"

namespace phone {

// Exit codes a script can rely on.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,       // connection or protocol failure
  kExitUsage = 2,         // bad arguments
  kExitWrongPassword = 3, // the server answered "NOPWD"
};

// A text command sent once `atFrame` frames of the first frame loop have arrived.
struct ScheduledCommand {
  std::string text;
  int atFrame = 0;
};

struct PhoneOptions {
  std::string host = "127.0.0.1";
  std::uint16_t streamPort = 7800;
  std::uint16_t commandPort = 7801;
  std::string phoneId;
  std::string password;
  StreamParams params;
  std::uint32_t rate = 0;  // frames per second asked for in each acknowledgement; 0 adaptive
  int frames = -1;         // bound of the first frame loop, by count ...
  double seconds = -1;     // ... or by time; 10 frames when neither is given
  std::vector<ScheduledCommand> commands;
  bool standby = false;
  int wakeAfterMs = -1;    // standby ended by "STREAM" after this long; -1 waits for motion
  int standbyTimeoutSeconds = 150;
  int resumeFrames = 0;    // frames of a second loop after "MOTION"
  std::string saveDir;
  PictureFormat format = PictureFormat::Ppm;
  int saveEvery = 0;
  int timeoutMs = 10000;   // for connecting and for every answer awaited
  int retrySeconds = 0;    // how long to retry a refused connection or "NOTRDY"
  bool verbose = false;
};

enum class ParseOutcome { Run, Help, Usage };

ParseOutcome ParseOptions(int argc, const char* const* argv, PhoneOptions& options, std::string& error);
const char* UsageText();

}  // namespace phone
