#include "bench/link/bench_phone.h"

#include <mutex>

#include "bench/cpu_time.h"
#include "tools/phone/phone_socket.h"
#include "tools/phone/stream_pictures.h"

namespace bench {

namespace {

constexpr int kTimeoutMs = 10000;

}  // namespace

BenchPhone::BenchPhone(std::string id, std::uint16_t streamPort, std::uint16_t commandPort,
                       phone::StreamParams params)
    : id_(std::move(id)), streamPort_(streamPort), commandPort_(commandPort), params_(params) {}

BenchPhone::~BenchPhone() { Stop(); }

void BenchPhone::Start(FrameArrived onFrame) {
  thread_ = std::thread([this, onFrame = std::move(onFrame)] { Run(onFrame); });
}

void BenchPhone::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string BenchPhone::Error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void BenchPhone::Run(FrameArrived onFrame) {
  auto fail = [this](const std::string& what) {
    std::lock_guard lock(errorMutex_);
    error_ = id_ + ": " + what;
  };
  phone::PhoneSocket command;
  phone::PhoneSocket stream;
  std::string error;
  std::string site;
  if (!command.Connect("127.0.0.1", commandPort_, kTimeoutMs, error) ||
      !stream.Connect("127.0.0.1", streamPort_, kTimeoutMs, error)) {
    fail(error);
    return;
  }
  if (!phone::SendIdentification(command, id_) ||
      phone::ReadCommandGreeting(command, kTimeoutMs) != phone::Greeting::Ready ||
      !phone::SendIdentification(stream, id_) ||
      phone::ReadStreamGreeting(stream, site, kTimeoutMs) != phone::Greeting::Ready) {
    fail("no readiness reply");
    return;
  }
  if (phone::Authenticate(command, "", kTimeoutMs) != phone::Handshake::Accepted ||
      phone::Authenticate(stream, "", kTimeoutMs) != phone::Handshake::Accepted) {
    fail("password refused");
    return;
  }
  phone::StreamPictures pictures(params_.Width(), params_.Height());
  wire::ReferenceRecord reference;
  wire::FrameRecord frame;
  phone::SocketReader referenceReader(stream, kTimeoutMs);
  if (!params_.Send(stream) || !stream.SendToken(phone::kSendReference) ||
      !wire::ReadReferenceRecord(referenceReader, false, reference) || !pictures.Reference(reference) ||
      !stream.SendToken(phone::kSendFrames)) {
    fail("no reference frame");
    return;
  }
  while (!stop_) {
    phone::SocketReader reader(stream, kTimeoutMs);
    if (!wire::ReadFrameRecord(reader, false, frame)) {
      fail("the stream ended after " + std::to_string(frames_) + " frames");
      break;
    }
    if (onFrame) onFrame(std::chrono::steady_clock::now());
    if (!pictures.Frame(frame)) ++decodeFailures_;
    ++frames_;
    if (!phone::SendAcknowledgement(command, frame.number, 0)) {
      fail("the command channel closed");
      break;
    }
  }
  cpuSeconds_ = ThreadCpuSeconds();
}

}  // namespace bench
