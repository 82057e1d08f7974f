// Cameras for a main window under test, so that no test opens the machine's own or reaches a
// network: scripted local devices that deliver no frame yet (one by default, so the start-up has
// no "No Video Capture Hardware" box among the boxes a test counts), and stand-ins for the IP
// cameras of the list, which connect and show NO VIDEO.
#pragma once

#include <linux/videodev2.h>

#include <string>
#include <vector>

#include "shell/rs_server_dlg.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"

namespace shelltest {

class ScriptedCameras {
 public:
  explicit ScriptedCameras(int count = 1) {
    for (int i = 0; i < count; ++i) {
      ScriptedVideoDevices::Device device;
      device.node.card = "Scripted Cam " + std::to_string(i + 1);
      device.node.busInfo = "usb-test-" + std::to_string(i + 1);
      device.node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      devices.AddDevice(device);
    }
  }
  // Before the window opens.
  void Use(CRSServerDlg& dlg) {
    dlg.Core().m_devices = &devices;
    dlg.Core().m_ipCameraFactory = [this](const IPCameraSettings& settings, ui::Dialog*, int) {
      connected.push_back(settings.server);
      auto camera = std::make_unique<CReplayCaptureDevice>(std::vector<std::unique_ptr<imaging::Picture>>{});
      camera->Run(true);
      return std::unique_ptr<CCaptureDevice>(std::move(camera));
    };
  }

  ScriptedVideoDevices devices;
  // The servers of the IP cameras connected, in order.
  std::vector<std::string> connected;
};

}  // namespace shelltest
