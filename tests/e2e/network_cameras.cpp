#include "tests/e2e/network_cameras.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "imaging/jpeg.h"
#include "tests/e2e/server_under_test.h"
#include "tests/support/wait_until.h"

namespace e2e {

namespace {

constexpr std::uint16_t kFirstPort = 8101;
// High enough that the camera's own compression stays far below what the tests compare.
constexpr int kFolderJpegQuality = 95;
// The line a held camera writes once it serves its next picture.
constexpr const char* kHolding = "\nholding picture ";

}  // namespace

bool NetworkCameras::Start(const std::vector<std::filesystem::path>& folders, int fps, std::string& why) {
  return Launch(folders, {"--fps", std::to_string(fps)}, why);
}

bool NetworkCameras::StartHeld(const std::vector<std::filesystem::path>& folders, std::string& why) {
  return Launch(folders, {"--hold"}, why);
}

bool NetworkCameras::NextPicture(std::size_t index) {
  if (index >= cameras_.size()) return false;
  const auto holding = [&] {
    const std::string output = Output(index);
    std::size_t count = 0;
    for (std::size_t at = output.find(kHolding); at != std::string::npos; at = output.find(kHolding, at + 1)) ++count;
    return count;
  };
  const std::size_t before = holding();
  cameras_[index]->Signal(SIGUSR2);
  return testsupport::WaitUntil([&] { return holding() > before; });
}

std::string NetworkCameras::Output(std::size_t index) const {
  return index < cameras_.size() ? cameras_[index]->Output() : std::string();
}

bool NetworkCameras::Launch(const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& pace,
                            std::string& why) {
  for (const auto& folder : folders) {
    const auto port = static_cast<std::uint16_t>(kFirstPort + cameras_.size());
    auto camera = std::make_unique<ChildProcess>();
    std::vector<std::string> arguments{"--port", std::to_string(port), "--folder", folder.string()};
    arguments.insert(arguments.end(), pace.begin(), pace.end());
    if (!camera->Start(ORVELO_IPCAM_PATH, arguments)) {
      why = "orvelo-ipcam did not start";
      return false;
    }
    cameras_.push_back(std::move(camera));
    ports_.push_back(port);
    if (!WaitListening(port)) {
      why = "orvelo-ipcam does not listen on " + std::to_string(port) + ": " + cameras_.back()->Output();
      return false;
    }
  }
  return true;
}

IPCameraList NetworkCameras::List() const { return LoopbackCameraList(ports_); }

IPCameraList LoopbackCameraList(const std::vector<std::uint16_t>& ports) {
  IPCameraList list;
  for (const std::uint16_t port : ports) {
    IPCameraSettings camera;
    camera.server = "127.0.0.1";
    camera.port = port;
    camera.loginURL = "/login.cgi";
    camera.imageURL = "/showimg_pda.cgi";
    list.AddIPCamera(camera);
  }
  return list;
}

PictureFolder::PictureFolder(const std::vector<const imaging::Picture*>& pictures) {
  imaging::JpegCompressor compressor;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto jpeg = compressor.Compress(*pictures[i], kFolderJpegQuality);
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.jpg", i + 1);
    std::ofstream out(folder_.Path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    out.close();
    written_ = written_ && !jpeg.empty() && static_cast<bool>(out);
  }
}

std::unique_ptr<imaging::Picture> Negative(const imaging::Picture& picture) {
  auto negative = imaging::Picture::Create(picture.Width(), picture.Height());
  if (!negative) return nullptr;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* from = picture.Bits() + static_cast<std::size_t>(y) * picture.Stride();
    std::uint8_t* to = negative->Bits() + static_cast<std::size_t>(y) * negative->Stride();
    for (int x = 0; x < 3 * picture.Width(); ++x) to[x] = static_cast<std::uint8_t>(255 - from[x]);
  }
  return negative;
}

}  // namespace e2e
