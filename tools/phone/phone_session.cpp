/*
 * Drives one session from the first connection to the last saved picture. Run calls the steps in
 * protocol order, and a step that cannot go on throws SessionFailure, which Run turns into an exit
 * code and error_. ReceiveFrame handles one record for the frame loops and for standby alike, so
 * counting, acknowledging and saving work the same in both. The steps share report_ for the
 * measurements, lastAck_ for the lag, and last_ for the newest decoded picture of each camera
 * slot.
 */
#include "tools/phone/phone_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace phone {

namespace {

// The modulus for the lag is 65535 and not 65536, because number 65534 is followed by 0.
constexpr std::uint16_t kFrameNumbers = 65535;  // frame numbers run 0 … 65534
constexpr auto kRetryPause = std::chrono::milliseconds(200);

// Ends the session with an exit code and a message.
struct SessionFailure {
  int code;
  std::string message;
};

// Leaves report_.result alone: a caller that wants something other than the default "failed" sets
// it first, as OpenChannel does for "not-ready".
[[noreturn]] void Fail(std::string message) { throw SessionFailure{kExitFailure, std::move(message)}; }

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A mask of 0 means one camera. Otherwise each set bit counts as one, so 0b101 gives 2.
int CameraCount(const StreamParams& params) {
  return params.MultiCamera() ? __builtin_popcount(params.cameraMask) : 1;
}

}  // namespace

// options_ is a reference, so the caller's options must outlive the session.
PhoneSession::PhoneSession(const PhoneOptions& options) : options_(options) {
  report_.width = options.params.Width();
  report_.height = options.params.Height();
}

int PhoneSession::Run() {
  try {
    OpenChannels();
    if (!Authenticate()) {
      report_.bytes = command_.BytesReceived() + stream_.BytesReceived();
      report_.result = "wrong-password";
      error_ = "the server refused the password (NOPWD)";
      return kExitWrongPassword;
    }
    pictures_ = std::make_unique<StreamPictures>(report_.width, report_.height);
    if (!options_.params.Send(stream_)) Fail("the streaming channel closed before the parameters were sent");
    ReceiveReferences();
    FrameLoop(options_.frames, options_.seconds, true);
    if (options_.standby) {
      Standby();
      if (options_.resumeFrames > 0) FrameLoop(options_.resumeFrames, -1, false);
    }
    // Runs before the check for decode failures, so the pictures that did decode are written even
    // when the session ends as failed.
    SaveLastPictures();
  } catch (const SessionFailure& failure) {
    report_.bytes = command_.BytesReceived() + stream_.BytesReceived();
    error_ = failure.message;
    return failure.code;
  }
  report_.bytes = command_.BytesReceived() + stream_.BytesReceived();
  command_.Close();
  stream_.Close();
  if (report_.decodeFailures > 0) {
    report_.result = "failed";
    error_ = std::to_string(report_.decodeFailures) + " pictures did not decode";
    return kExitFailure;
  }
  report_.result = "ok";
  return kExitOk;
}

void PhoneSession::OpenChannels() {
  OpenChannel(command_, options_.commandPort, false);
  OpenChannel(stream_, options_.streamPort, true);
}

void PhoneSession::OpenChannel(PhoneSocket& socket, std::uint16_t port, bool streaming) {
  const char* channel = streaming ? "streaming" : "command";
  // With retrySeconds at 0 the deadline is already reached at the first check, which leaves a
  // single attempt. The deadline is tested only after an attempt has failed, so the last attempt
  // may end later than it. Each channel gets its own retry window.
  const auto deadline = Clock::now() + std::chrono::seconds(options_.retrySeconds);
  for (;;) {
    std::string error;
    if (!socket.Connect(options_.host, port, options_.timeoutMs, error)) {
      if (Clock::now() < deadline) {
        std::this_thread::sleep_for(kRetryPause);
        continue;
      }
      Fail(error);
    }
    if (!SendIdentification(socket, options_.phoneId)) Fail(std::string("the ") + channel + " channel closed during the identification");
    const Greeting greeting = streaming ? ReadStreamGreeting(socket, report_.site, options_.timeoutMs)
                                        : ReadCommandGreeting(socket, options_.timeoutMs);
    if (greeting == Greeting::Ready) return;
    socket.Close();
    // Unexpected is not retried: the peer did answer, but with another token or marker. Every
    // retry starts over with a new connection and a new identification.
    if ((greeting == Greeting::NotReady || greeting == Greeting::Failed) && Clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (greeting == Greeting::NotReady) {
      report_.result = "not-ready";
      Fail("the " + std::string(channel) + " port has no link for phone ID '" + options_.phoneId + "' (NOTRDY)");
    }
    Fail(std::string("no readiness reply on the ") + channel + " channel");
  }
}

bool PhoneSession::Authenticate() {
  for (PhoneSocket* socket : {&command_, &stream_}) {
    // The streaming channel gets the password only after the command channel has accepted it. The
    // `phone::` is needed because the bare name would find this member function.
    const Handshake answer = phone::Authenticate(*socket, options_.password, options_.timeoutMs);
    if (answer == Handshake::Failed) Fail("no answer to the password");
    if (answer == Handshake::Refused) {
      // A refusal on one channel ends both.
      report_.commandClosed = command_.WaitForClose(options_.timeoutMs);
      report_.streamClosed = stream_.WaitForClose(options_.timeoutMs);
      return false;
    }
  }
  return true;
}

void PhoneSession::ReceiveReferences() {
  const auto asked = Clock::now();
  if (!stream_.SendToken(kSendReference)) Fail("the streaming channel closed");
  const bool multi = options_.params.MultiCamera();
  for (int i = 0; i < CameraCount(options_.params); ++i) {
    SocketReader reader(stream_, options_.timeoutMs);
    if (!wire::ReadReferenceRecord(reader, multi, reference_)) Fail("no valid reference frame record");
    ++report_.references;
    report_.lastIntervalMs = reference_.interval / 900;
    const int slot = CameraSlot(reference_.camera);
    auto picture = pictures_->Reference(reference_);
    if (options_.verbose) {
      std::fprintf(stderr, "reference camera=%d header=%zu body=%zu interval=%u decoded=%d\n", reference_.camera,
                   reference_.header.size(), reference_.body.size(), reference_.interval, picture ? 1 : 0);
    }
    // The record has been read whole by now, so skipping a picture that does not decode leaves the
    // stream at the start of the next record.
    if (!picture) {
      ++report_.decodeFailures;
      continue;
    }
    SavePicture(*picture, "ref-cam" + std::to_string(slot));
    last_[static_cast<std::size_t>(slot)] = std::move(picture);
  }
  // Covers the records of all cameras, including the time spent decoding and saving them.
  report_.referenceLatencyMs = MillisecondsSince(asked);
  lastAck_ = 0;
}

void PhoneSession::FrameLoop(int frames, double seconds, bool withCommands) {
  if (!stream_.SendToken(kSendFrames)) Fail("the streaming channel closed");
  const auto start = Clock::now();
  // Forgetting the last pass keeps the pause between two loops, such as a standby, out of
  // frameGapsMs.
  lastPass_ = Clock::time_point{};
  loopFrames_ = 0;
  // loopFrames_ is 0 here, so commands scheduled for frame 0 go out before the first record is
  // read.
  SendDueCommands(withCommands);
  auto done = [&] {
    // A count of 0 or more takes precedence over the time. The time is tested only between
    // records, so the loop ends after the record during which it ran out. With both bounds
    // negative no record is read.
    if (frames >= 0) return loopFrames_ >= static_cast<std::uint64_t>(frames);
    return MillisecondsSince(start) >= seconds * 1000;
  };
  while (!done()) {
    ReceiveFrame();
    SendDueCommands(withCommands);
  }
  report_.streamSeconds += MillisecondsSince(start) / 1000;
}

void PhoneSession::ReceiveFrame() {
  SocketReader reader(stream_, options_.timeoutMs);
  if (!wire::ReadFrameRecord(reader, options_.params.MultiCamera(), frame_)) Fail("no valid frame record");
  ++report_.frames;
  ++loopFrames_;
  ++(frame_.kind != 0 ? report_.fullFrames : report_.differenceFrames);
  // Must run before lastAck_ is updated below. Adding the modulus first keeps the difference from
  // going negative at the wrap: after 65534 comes 0, and (0 + 65535 - 65534) % 65535 is 1.
  report_.maxLag = std::max<std::uint32_t>(report_.maxLag, (frame_.number + kFrameNumbers - lastAck_) % kFrameNumbers);
  if (frame_.interval != 0) {
    const auto now = Clock::now();
    // The first pass of a loop has no predecessor, so it sets the starting point and adds no gap.
    if (lastPass_ != Clock::time_point{}) {
      report_.frameGapsMs.push_back(std::chrono::duration<double, std::milli>(now - lastPass_).count());
    }
    lastPass_ = now;
    report_.lastIntervalMs = frame_.interval / 900;
  }
  auto picture = pictures_->Frame(frame_);
  if (options_.verbose) {
    std::fprintf(stderr, "frame number=%u camera=%d kind=%u body=%zu interval=%u decoded=%d\n", frame_.number,
                 frame_.camera, frame_.kind, frame_.body.size(), frame_.interval, picture ? 1 : 0);
  }
  // Sent even when the picture did not decode, since it reports what was received. It goes out
  // before any file is written, so saving does not hold up the acknowledgement.
  if (!SendAcknowledgement(command_, frame_.number, options_.rate)) Fail("the command channel closed");
  lastAck_ = frame_.number;
  if (!picture) {
    ++report_.decodeFailures;
    return;
  }
  const int slot = CameraSlot(frame_.camera);
  // Counts frames over all cameras and loops: with saveEvery at 10, frames 10 and 20 are saved,
  // whichever camera they come from. If such a frame does not decode, no other is saved in its
  // place.
  if (options_.saveEvery > 0 && report_.frames % static_cast<std::uint64_t>(options_.saveEvery) == 0) {
    char name[64];
    std::snprintf(name, sizeof name, "frame-%06llu-cam%d", static_cast<unsigned long long>(report_.frames), slot);
    SavePicture(*picture, name);
  }
  last_[static_cast<std::size_t>(slot)] = std::move(picture);
}

void PhoneSession::SendDueCommands(bool withCommands) {
  if (!withCommands) return;
  for (const ScheduledCommand& command : options_.commands) {
    // loopFrames_ grows by one between calls, so an equal count matches each command once. A
    // command set for a frame beyond the end of the loop is not sent.
    if (command.atFrame != static_cast<int>(loopFrames_)) continue;
    if (!command_.SendToken(command.text)) Fail("the command channel closed");
    ++report_.commandsSent;
  }
}

void PhoneSession::Standby() {
  if (!command_.SendToken(kStandby)) Fail("the command channel closed");
  const auto deadline = Clock::now() + std::chrono::seconds(options_.standbyTimeoutSeconds);
  const bool wakes = options_.wakeAfterMs >= 0;
  // A "STREAM" that reaches the server before its standby has begun is lost, and nothing tells
  // the phone when it has begun: the phone repeats it until "MOTION" comes.
  const auto repeat = std::chrono::milliseconds(std::max(options_.wakeAfterMs, 100));
  // No "STREAM" is due until the standby answer arrives and sets a wake time. With wakeAfterMs at
  // 250 the first goes out 250 ms after the answer and then every 250 ms; at 0 the first goes out
  // at once and the repeats come every 100 ms.
  Clock::time_point wake = Clock::time_point::max();
  std::string token;
  while (!report_.motion) {
    const auto now = Clock::now();
    if (now >= deadline) Fail("no MOTION within " + std::to_string(options_.standbyTimeoutSeconds) + " s of standby");
    if (now >= wake) {
      if (!stream_.SendToken(kStream)) Fail("the streaming channel closed in standby");
      wake = now + repeat;
    }
    // Sleeps until the nearer of the two times, so neither the timeout nor a due "STREAM" has to
    // wait for the server to send something.
    const auto until = std::min(deadline, wake);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    const unsigned ready = WaitAnyReadable(command_, stream_, static_cast<int>(std::max<long long>(wait, 0)));
    // The frame loop sends the record in progress after "STANDBY": it is still a frame.
    if (ready & 2u) ReceiveFrame();
    if ((ready & 1u) == 0) continue;
    if (!command_.ReadToken(token, options_.timeoutMs)) Fail("the command channel closed in standby");
    // The answer must come first and only once. A second one, or a keep-alive or "MOTION" ahead of
    // it, falls through to the failure below.
    if (token == kStandbyAnswer && !report_.standbyAnswered) {
      report_.standbyAnswered = true;
      if (wakes) wake = Clock::now() + std::chrono::milliseconds(options_.wakeAfterMs);
    } else if (token == kKeepAlive && report_.standbyAnswered) {
      ++report_.keepAlives;
    } else if (token == kMotion && report_.standbyAnswered) {
      report_.motion = true;
    } else {
      Fail("unexpected '" + token + "' on the command channel in standby");
    }
  }
}

void PhoneSession::SavePicture(const imaging::Picture& picture, const std::string& name) {
  if (options_.saveDir.empty()) return;
  std::error_code ignored;
  // The error can be ignored because a missing directory shows up as a failed write just below.
  std::filesystem::create_directories(options_.saveDir, ignored);
  const auto path = std::filesystem::path(options_.saveDir) / (name + "." + FileExtension(options_.format));
  if (!phone::SavePicture(picture, path, options_.format)) Fail("cannot write " + path.string());
  ++report_.saved;
}

void PhoneSession::SaveLastPictures() {
  for (std::size_t slot = 0; slot < last_.size(); ++slot) {
    // A slot still holds its reference picture when no later frame of that camera decoded, and is
    // empty when nothing did.
    if (last_[slot]) SavePicture(*last_[slot], "last-cam" + std::to_string(slot));
  }
}

}  // namespace phone
