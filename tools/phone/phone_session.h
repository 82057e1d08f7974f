// One run of the phone: both channels opened and authenticated, a reference frame, frame loops
// with acknowledgements and commands, an optional standby, pictures saved, everything measured.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "imaging/picture.h"
#include "tools/phone/phone_options.h"
#include "tools/phone/phone_report.h"
#include "tools/phone/phone_socket.h"
#include "tools/phone/stream_pictures.h"

namespace phone {

class PhoneSession {
 public:
  explicit PhoneSession(const PhoneOptions& options);

  // The exit code; on failure Error() says what went wrong.
  int Run();
  const PhoneReport& Report() const { return report_; }
  const std::string& Error() const { return error_; }

 private:
  using Clock = std::chrono::steady_clock;

  void OpenChannels();
  void OpenChannel(PhoneSocket& socket, std::uint16_t port, bool streaming);
  // False when the password was refused.
  bool Authenticate();
  void ReceiveReferences();
  // Runs "SENDFRAME" until `frames` records (or `seconds`) have arrived.
  void FrameLoop(int frames, double seconds, bool withCommands);
  void ReceiveFrame();
  void SendDueCommands(bool withCommands);
  void Standby();
  void SavePicture(const imaging::Picture& picture, const std::string& name);
  void SaveLastPictures();

  const PhoneOptions& options_;
  PhoneReport report_;
  std::string error_;
  PhoneSocket command_;
  PhoneSocket stream_;
  std::unique_ptr<StreamPictures> pictures_;
  std::array<std::unique_ptr<imaging::Picture>, kStreamCameras> last_;
  wire::ReferenceRecord reference_;
  wire::FrameRecord frame_;
  std::uint64_t loopFrames_ = 0;
  std::size_t nextCommand_ = 0;
  std::uint16_t lastAck_ = 0;
  Clock::time_point lastPass_{};
};

}  // namespace phone
