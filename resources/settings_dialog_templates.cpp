// The templates of the small settings dialogs and the About box.
#include "resources/control_builders.h"
#include "resources/template_sources.h"

namespace resources {

using namespace build;

DialogTemplate AboutTemplate() {
  DialogTemplate t = Dialog(IDD_ABOUTBOX, "About Orvelo Server", 235, 55);
  t.controls = {
      {ControlKind::Picture, kUnnamedControl, "", {11, 14, 21, 20}, style::kIcon, IDI_MAIN_ICON},
      Label("Orvelo Server Version 4.05.08", {40, 18, 130, 8}),
      Button(IDOK, "OK", {178, 7, 50, 14}, style::kDefaultButton),
  };
  return t;
}

DialogTemplate ServerPortsTemplate() {
  DialogTemplate t = Dialog(IDD_SERVER_PORTS, "Server ports", 186, 86);
  t.controls = {
      Group("Server port numbers", {7, 7, 115, 55}),
      Label("Streaming port:", {15, 24, 54, 8}),
      Edit(IDC_SERVER_PORT, {72, 22, 42, 13}),
      Label("Command port:", {15, 42, 54, 8}),
      Edit(IDC_SERVER_CMD_PORT, {72, 40, 42, 13}),
      Button(IDOK, "OK", {129, 7, 50, 14}, style::kDefaultButton),
      Button(IDCANCEL, "Cancel", {129, 25, 50, 14}),
  };
  return t;
}

DialogTemplate ServerPasswordTemplate() {
  DialogTemplate t = Dialog(IDD_SERVER_PASSWORD, "Server password", 240, 106);
  t.controls = {
      Label("Please choose the password for your Orvelo Server. The same password must be "
            "entered on the phone in order to connect to the server.",
            {7, 7, 226, 26}),
      Label("Server password:", {7, 42, 62, 8}),
      Edit(IDC_SERVER_PASSWORD, {72, 40, 110, 13}, style::kPassword),
      Label("Verify password:", {7, 60, 62, 8}),
      Edit(IDC_VERIFY_PASSWORD, {72, 58, 110, 13}, style::kPassword),
  };
  AddOkCancel(t);
  return t;
}

DialogTemplate EncodingQualityTemplate() {
  DialogTemplate t = Dialog(IDD_ENCODING_QUALITY, "Encoding quality", 200, 74);
  t.controls = {
      Label("0", {10, 8, 14, 8}),
      Label("50", {88, 8, 24, 8}, style::kAlignCenter),
      Label("100", {172, 8, 18, 8}, style::kAlignRight),
      Trackbar(IDC_ENCODING_QUALITY, {7, 18, 186, 22}),
  };
  AddOkCancel(t);
  return t;
}

DialogTemplate MotionDetectionTemplate() {
  DialogTemplate t = Dialog(IDD_MOTION_DETECTION, "Motion detection sensitivity", 220, 66);
  t.controls = {
      Label("Low", {7, 17, 18, 8}),
      Trackbar(IDC_MOTION_SENSITIVITY, {27, 12, 166, 22}),
      Label("High", {196, 17, 18, 8}),
  };
  AddOkCancel(t);
  return t;
}

DialogTemplate MaxFramerateTemplate() {
  DialogTemplate t = Dialog(IDD_MAX_FRAMERATE, "Max Frame Rate", 230, 86);
  t.controls = {
      Label("Set a small value for the maximum allowed frame rate in order to reduce the trafic "
            "and cost/minute for GPRS Internet connection.",
            {7, 7, 216, 26}),
      Label("Max Frame Rate (set the value between 3 and 16):", {7, 44, 170, 8}),
      Edit(IDC_MAX_FRAMERATE, {180, 42, 36, 13}, style::kDigitsOnly),
  };
  AddOkCancel(t);
  return t;
}

}  // namespace resources
