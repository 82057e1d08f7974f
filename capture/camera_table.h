// The camera table: the open cameras, entry i being camera i. The main thread alone changes it;
// phone link threads read it (a start frame is taken on a link thread), so readers hold a
// shared guard and a change waits until no reader is inside. A waiting change lets no new
// reader in, so readers that keep coming never hold it off.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "capture/capture_device.h"
#include "resources/resource_ids.h"

class CameraTable {
 public:
  CameraTable() = default;
  CameraTable(const CameraTable&) = delete;
  CameraTable& operator=(const CameraTable&) = delete;
  // Deletes the cameras still in the table.
  ~CameraTable();

  // Main thread. Puts the camera into the next free entry and takes it over; when the table is
  // full it returns false and leaves `camera` with the caller.
  bool AddCamera(std::unique_ptr<CCaptureDevice>&& camera);
  // Close on every camera; the objects stay in the table.
  void StopDevices();
  // Deletes every camera and empties the table, once no reader is inside.
  void DeleteCameras();

  // Any thread. Runs f(camera) on camera `index` under the shared guard; false, without calling
  // f, when there is no such camera.
  template <typename F>
  bool WithCamera(int index, F&& f) const {
    std::shared_lock guard = ReadGuard();
    if (index < 0 || index >= m_cameraCount) return false;
    f(*m_cameras[static_cast<std::size_t>(index)]);
    return true;
  }
  // A picture of camera `index` at width × height; the NO VIDEO picture for an index with no
  // camera.
  std::unique_ptr<imaging::Picture> GetCameraFrame(int index, int width, int height) const;
  // The pictures of camera `index`; for an index with no camera, a store that holds NO VIDEO.
  std::shared_ptr<FrameStore> StoreOf(int index) const;
  int CameraCount() const;

  // The main thread reads these freely; other threads only through the calls above.
  std::array<CCaptureDevice*, resources::kCameras> m_cameras{};
  std::int32_t m_cameraCount = 0;

 private:
  std::shared_lock<std::shared_mutex> ReadGuard() const {
    std::lock_guard entry(m_changeWaiting);
    return std::shared_lock(m_cameraGuard);
  }

  mutable std::shared_mutex m_cameraGuard;
  // Held by a change from before it waits for the readers until it is done.
  mutable std::mutex m_changeWaiting;
};
