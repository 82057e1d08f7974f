// A phone for measurements, on a thread of its own: authenticates, asks for one camera at a
// size, and acknowledges every frame record as soon as it has arrived and been decoded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/phone/phone_protocol.h"

namespace bench {

class BenchPhone {
 public:
  using FrameArrived = std::function<void(std::chrono::steady_clock::time_point)>;

  BenchPhone(std::string id, std::uint16_t streamPort, std::uint16_t commandPort, phone::StreamParams params);
  ~BenchPhone();

  void Start(FrameArrived onFrame = {});
  // Ends the phone after the record it is reading and waits for its thread.
  void Stop();

  std::uint64_t Frames() const { return frames_; }
  std::uint64_t DecodeFailures() const { return decodeFailures_; }
  // The phone thread's own CPU time, known once it has stopped.
  double CpuSeconds() const { return cpuSeconds_; }
  // Empty while all goes well.
  std::string Error() const;

 private:
  void Run(FrameArrived onFrame);

  const std::string id_;
  const std::uint16_t streamPort_;
  const std::uint16_t commandPort_;
  const phone::StreamParams params_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::uint64_t> decodeFailures_{0};
  double cpuSeconds_ = 0;
  mutable std::mutex errorMutex_;
  std::string error_;
  std::thread thread_;
};

}  // namespace bench
