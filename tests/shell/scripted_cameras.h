// Local cameras for a main window under test, so that no test opens the machine's own: scripted
// devices that deliver no frame yet. One by default, so the start-up has no "No Video Capture
// Hardware" box among the boxes a test counts.
#pragma once

#include <linux/videodev2.h>

#include <string>

#include "capture/scripted_video_devices.h"
#include "shell/rs_server_dlg.h"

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
  void Use(CRSServerDlg& dlg) { dlg.m_cameraCommands.m_devices = &devices; }

  ScriptedVideoDevices devices;
};

}  // namespace shelltest
