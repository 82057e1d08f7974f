// orvelo-ipcam cameras for the server under test: each a program of its own on a fixed loopback
// port of the test's network namespace, serving the JPEG files of a folder of the test's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "capture/ip_camera_list.h"
#include "imaging/picture.h"
#include "tests/e2e/child_process.h"
#include "tests/support/temp_folder.h"

namespace e2e {

class NetworkCameras {
 public:
  // Starts one camera per folder on ports 8101, 8102, …, each serving its folder's pictures in
  // name order, looping, at `fps`; false, with the cameras' output, when one does not listen.
  bool Start(const std::vector<std::filesystem::path>& folders, int fps, std::string& why);
  // The same, each camera holding its folder's first picture until told to move on.
  bool StartHeld(const std::vector<std::filesystem::path>& folders, std::string& why);
  // Moves held camera `index` to its folder's next picture; true once it serves it.
  bool NextPicture(std::size_t index);
  // What camera `index` wrote: its requests, one a line.
  std::string Output(std::size_t index) const;
  // The store's list for these cameras, in the order of the folders.
  IPCameraList List() const;

 private:
  bool Launch(const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& pace,
              std::string& why);

  std::vector<std::unique_ptr<ChildProcess>> cameras_;
  std::vector<std::uint16_t> ports_;
};

// The store's list of cameras served on these loopback ports, in this order.
IPCameraList LoopbackCameraList(const std::vector<std::uint16_t>& ports);

// A folder of the test's own holding the given pictures as JPEG files, in this order.
class PictureFolder {
 public:
  explicit PictureFolder(const std::vector<const imaging::Picture*>& pictures);
  const std::filesystem::path& Path() const { return folder_.Path(); }
  bool Written() const { return written_; }

 private:
  testsupport::TempFolder folder_;
  bool written_ = true;
};

// The picture with every byte b turned into 255 - b: as far from the original as pictures get.
std::unique_ptr<imaging::Picture> Negative(const imaging::Picture& picture);

}  // namespace e2e
