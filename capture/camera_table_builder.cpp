#include "capture/camera_table_builder.h"

#include <linux/videodev2.h>

#include <cerrno>

#include "capture/ds_capture_device.h"
#include "platform/message_box.h"
#include "ui/application.h"

namespace {

// A box with the information icon; an empty caption is the program's name.
void Inform(const std::string& text, const std::string& caption) {
  platform::ReportMessage({text, caption.empty() ? ui::ApplicationName() : caption,
                           platform::MessageIcon::Information, platform::MessageButtons::Ok});
}

}  // namespace

CameraTableBuilder::CameraTableBuilder(CameraTable& table, const CameraSources& sources,
                                       VideoDeviceOps& devices, IPCameraFactory ipCameras)
    : table_(table), sources_(sources), devices_(devices), ipCameras_(std::move(ipCameras)) {}

HRESULT CameraTableBuilder::InitCameras() {
  table_.DeleteCameras();
  ConnectIPCameras();
  const HRESULT r = DiscoverCaptureDevices();
  HRESULT result = S_OK;
  if (FAILED(r) && table_.CameraCount() == 0) {
    Inform(
        "No video capture device was detected.\r\n\r\n"
        "This server requires a video capture device, such as a USB WebCam,\r\n"
        "to be installed and working properly.",
        "No Video Capture Hardware");
    result = r;
  }
  return result;
}

void CameraTableBuilder::StopDevices() { table_.StopDevices(); }

void CameraTableBuilder::RebuildCameras() {
  StopDevices();
  if (FAILED(InitCameras())) StopDevices();
}

void CameraTableBuilder::PrepareCamera(CCaptureDevice& camera, std::string name) {
  camera.m_name = std::move(name);
  camera.m_motionSensitivity = sources_.motionSensitivity;
  camera.m_motionBaseThreshold = kMotionBaseThreshold;
}

void CameraTableBuilder::ConnectIPCameras() {
  // A program built without IP cameras connects none and has nothing to tell.
  if (!ipCameras_) return;
  const IPCameraList& list = sources_.ipCameras;
  for (int i = 0; i < list.Count(); ++i) {
    // The table has room for six cameras; a camera that could never enter it is not connected.
    if (table_.CameraCount() >= resources::kCameras) return;
    const int entry = table_.CameraCount();
    // Each camera takes its place whether it answers or not, so its number stays the same for
    // phones, previews and recording; it connects on its own thread, and tells the user itself
    // when it cannot be reached.
    std::unique_ptr<CCaptureDevice> camera = ipCameras_(list[i], sources_.previewWindow, resources::IDC_PREVIEW + entry);
    if (!camera) continue;
    PrepareCamera(*camera, "IP CAMERA #" + std::to_string(entry + 1));
    table_.AddCamera(std::move(camera));
  }
}

std::string CameraTableBuilder::DevicePath(const VideoNode& node) {
  return node.busInfo.empty() ? std::string() : node.busInfo + "|" + node.card;
}

bool CameraTableBuilder::IsCameraName(const std::string& name) const {
  for (int i = 0; i < table_.CameraCount(); ++i) {
    bool same = false;
    table_.WithCamera(i, [&](const CCaptureDevice& camera) { same = camera.m_name == name; });
    if (same) return true;
  }
  return false;
}

HRESULT CameraTableBuilder::DiscoverCaptureDevices() {
  HRESULT result = E_FAIL;
  openedDevices_.reset();
  std::vector<VideoNode> nodes;
  if (devices_.Enumerate(nodes) < 0) {
    const HRESULT hr = platform::HresultFromErrno(errno);
    ServerMessageBox("Couldn't create class enumerator!  hr=0x%x", static_cast<unsigned>(hr));
    return hr;
  }
  // The video capture nodes; a node that cannot be asked what it is stays, and is skipped below
  // as a device whose properties cannot be read. Metadata and output nodes are not cameras.
  std::vector<VideoNode> devices;
  for (VideoNode& node : nodes) {
    if (!node.queried || (node.deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) devices.push_back(std::move(node));
  }
  if (devices.empty()) return E_FAIL;

  openedDevices_.emplace();
  for (const VideoNode& node : devices) {
    if (!node.queried) continue;
    const std::string name = !node.card.empty() ? node.card : node.nodeName;
    if (name.empty()) continue;
    const std::string path = DevicePath(node);
    // The node itself is what BuildGraph opens; there is no separate filter object to bind.
    // Local devices are opened only while a preview cell is free for them.
    if (table_.CameraCount() >= resources::kPreviewCells) continue;
    const int entry = table_.CameraCount();
    auto camera = std::make_unique<CDSCaptureDevice>(devices_);
    const HRESULT hr = camera->BuildGraph(node, entry, sources_.previewWindow, resources::IDC_PREVIEW + entry);
    if (SUCCEEDED(hr)) {
      PrepareCamera(*camera, path);
      table_.AddCamera(std::move(camera));
      openedDevices_->push_back(name);
      result = S_OK;
      continue;
    }
    camera.reset();
    if (hr != VFW_E_NO_CAPTURE_HARDWARE && hr != E_INVALIDARG) {
      ServerMessageBox("Could not initialize %s device!  hr=0x%x", name.c_str(), static_cast<unsigned>(hr));
    } else if (!path.empty() && !IsCameraName(path)) {
      Inform("WARNING: " + name + " device is already used by another application!", "");
    }
  }
  return result;
}
