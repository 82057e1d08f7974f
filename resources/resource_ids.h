// Numeric ids of the program's resources: dialog templates, menu, strings, bitmaps, icon, and
// the command ids the framework itself knows.
#pragma once

namespace resources {

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN_WINDOW = 102;
constexpr int IDD_SERVER_PORTS = 133;
constexpr int IDD_SERVER_PASSWORD = 134;
constexpr int IDD_ENCODING_QUALITY = 135;
constexpr int IDD_MOTION_DETECTION = 144;
constexpr int IDD_INFO = 149;
constexpr int IDD_MAX_FRAMERATE = 154;
// The IP camera dialogs.
constexpr int IDD_IPCAM_EDIT = 164;
constexpr int IDD_IPCAMS_LIST = 165;

// Access settings and the relay's dialogs.
constexpr int IDD_ACCESS_SETTINGS = 145;
constexpr int IDD_ROUTER_INFO = 146;
constexpr int IDD_ROUTER_ADDRESSES = 148;

// The DVR's dialog templates.
constexpr int IDD_SELECT_RECORDING = 153;
constexpr int IDD_RECORDING_SETTINGS = 156;
constexpr int IDD_RECORDED_FILES = 163;

// Local cameras.
constexpr int IDD_FULL_SCREEN = 190;

// The web viewer.
constexpr int IDD_WEB_VIEWER = 170;

// Menu of the main window.
constexpr int IDR_MAIN_MENU = 130;

// Strings.
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDS_SOCKETS_INIT_FAILED = 103;

// Bitmaps and the icon.
constexpr int IDB_LAMP_GREEN = 139;
constexpr int IDB_LAMP_GREY = 140;
constexpr int IDB_LAMP_RED = 141;
constexpr int IDB_NO_VIDEO = 143;
constexpr int IDB_LOGO = 160;
constexpr int IDI_MAIN_ICON = 128;

// Commands.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDM_ABOUTBOX = 16;  // system menu item

}  // namespace resources
