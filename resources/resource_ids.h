// Numeric ids of the program's resources: dialog templates, menu, strings, bitmaps, icon, the
// controls of every template, the menu commands, the main window's timers and the command ids
// the framework itself knows. The templates are built from these names and the handlers use the
// same names; nothing else defines an id. The number of cameras and of the main window's camera
// cells are here too, as the control ranges are counted by them.
#pragma once

#include <array>

namespace resources {

// The camera table's size: a phone's camera mask, the recording selection and a day file's
// camera index all have room for this many.
inline constexpr int kCameras = 6;
// The main window's camera cells: a preview, a record/play lamp and an "Enable Recording" box
// each, for cameras 0 to kPreviewCells - 1.
inline constexpr int kPreviewCells = 4;

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MAIN_WINDOW = 102;
inline constexpr int IDD_SERVER_PORTS = 133;
inline constexpr int IDD_SERVER_PASSWORD = 134;
inline constexpr int IDD_ENCODING_QUALITY = 135;
inline constexpr int IDD_MOTION_DETECTION = 144;
inline constexpr int IDD_INFO = 149;
inline constexpr int IDD_MAX_FRAMERATE = 154;
// The IP camera dialogs.
inline constexpr int IDD_IPCAM_EDIT = 164;
inline constexpr int IDD_IPCAMS_LIST = 165;

// Access settings and the relay's dialogs.
inline constexpr int IDD_ACCESS_SETTINGS = 145;
inline constexpr int IDD_ROUTER_INFO = 146;
inline constexpr int IDD_ROUTER_ADDRESSES = 148;

// The DVR's dialog templates.
inline constexpr int IDD_SELECT_RECORDING = 153;
inline constexpr int IDD_RECORDING_SETTINGS = 156;
inline constexpr int IDD_RECORDED_FILES = 163;

// Local cameras.
inline constexpr int IDD_FULL_SCREEN = 190;

// The web viewer.
constexpr int IDD_WEB_VIEWER = 170;

// Menu of the main window.
inline constexpr int IDR_MAIN_MENU = 130;

// Strings.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_SOCKETS_INIT_FAILED = 103;

// Bitmaps and the icon.
inline constexpr int IDB_LAMP_GREEN = 139;
inline constexpr int IDB_LAMP_GREY = 140;
inline constexpr int IDB_LAMP_RED = 141;
inline constexpr int IDB_NO_VIDEO = 143;
inline constexpr int IDB_LOGO = 160;
inline constexpr int IDI_MAIN_ICON = 128;

// Commands the framework knows.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDM_ABOUTBOX = 16;  // system menu item

// Main window (template 102). Camera k's cell holds IDC_PREVIEW + k, IDC_RECORD_LAMP + k and
// IDC_ENABLE_RECORDING + k; the handlers take notices and commands for all kCameras cameras.
inline constexpr int IDC_PREVIEW = 1301;
inline constexpr int IDC_LAST_PREVIEW_NOTICE = 1316;  // double-click notices reach this far
inline constexpr int IDC_RECORD_LAMP = 1201;
inline constexpr int IDC_ENABLE_RECORDING = 1101;
// The server status panel: its title and its five lamps.
inline constexpr int IDC_STATUS_TITLE = 1059;
inline constexpr int IDC_OFF_LAMP = 1008;
inline constexpr int IDC_LISTENING_LAMP = 1009;
inline constexpr int IDC_ROUTER_LAMP = 1011;
inline constexpr int IDC_STREAMING_LAMP = 1012;
inline constexpr int IDC_MOTION_LAMP = 1200;
// The DVR panel.
inline constexpr int IDC_DVR_TITLE = 1060;
inline constexpr int IDC_TRACKBAR = 1051;
inline constexpr int IDC_RECORD = 1024;
inline constexpr int IDC_FASTER = 1027;
inline constexpr int IDC_PLAY = 1028;
inline constexpr int IDC_SLOWER = 1029;

// Menu 130's commands. The "DS &Devices" menu (position 3 of the menu bar) lists the opened
// local devices under ids counted from ID_FIRST_DEVICE; no command is bound to them.
inline constexpr int ID_SERVER_PORTS = 32772;
inline constexpr int ID_SERVER_PASSWORD = 32773;
inline constexpr int ID_ENCODING_QUALITY = 32774;
inline constexpr int ID_ABOUT = 32775;
inline constexpr int ID_GENERIC_DEVICE = 32776;
inline constexpr int ID_FIRST_DEVICE = 32777;
inline constexpr int ID_MOTION_DETECTION = 32786;
inline constexpr int ID_ACCESS_SETTINGS = 32787;
inline constexpr int ID_MAX_FRAME_RATE = 32789;
inline constexpr int ID_RECORDED_FILES = 32794;
inline constexpr int ID_DVR_SETTINGS = 32795;
inline constexpr int ID_ADD_IP_CAMERA = 32798;
inline constexpr int ID_IP_CAMERAS_LIST = 32800;
inline constexpr int ID_WEB_VIEWER = 32810;
inline constexpr int kDevicesMenuPosition = 3;

// The main window's timers: the recorder's and the player's.
inline constexpr unsigned IDT_RECORDER = 11;
inline constexpr unsigned IDT_PLAYER = 12;

// "Connecting..." window (template 149).
inline constexpr int IDC_CONNECTING_PROGRESS = 1021;

// Full-screen window (template 190).
inline constexpr int IDC_FULL_SCREEN_PICTURE = 1000;

// Server ports (template 133).
inline constexpr int IDC_SERVER_PORT = 1039;
inline constexpr int IDC_SERVER_CMD_PORT = 1041;

// Server password (template 134).
inline constexpr int IDC_SERVER_PASSWORD = 1040;
inline constexpr int IDC_VERIFY_PASSWORD = 1042;

// Encoding quality (template 135).
inline constexpr int IDC_ENCODING_QUALITY = 1007;

// Motion detection sensitivity (template 144).
inline constexpr int IDC_MOTION_SENSITIVITY = 1010;

// Max frame rate (template 154).
inline constexpr int IDC_MAX_FRAMERATE = 1034;

// Access settings (template 145): relay use, site name, "Advanced", and the four rows of the
// access list.
inline constexpr int kAccessRows = 4;
inline constexpr int IDC_ROUTER_NO = 1011;
inline constexpr int IDC_ROUTER_YES = 1012;
inline constexpr int IDC_LOCATION = 1013;
inline constexpr int IDC_ADVANCED = 1017;
inline constexpr std::array<int, kAccessRows> IDC_PHONE_ID = {1014, 1015, 1016, 1018};
inline constexpr std::array<int, kAccessRows> IDC_USER_NAME = {1034, 1039, 1040, 1041};
inline constexpr std::array<int, kAccessRows> IDC_PHONE_ACCESS = {1035, 1036, 1037, 1038};
inline constexpr std::array<int, kAccessRows> IDC_PC_ACCESS = {1043, 1044, 1045, 1046};

// Orvelo Router IP addresses (template 148).
inline constexpr int IDC_PRIMARY_IP = 1019;
inline constexpr int IDC_SECONDARY_IP = 1018;

// Select recording (template 153).
inline constexpr int IDC_RECORDING_DATE = 1032;

// DVR recording settings (template 156).
inline constexpr int IDC_FRAMES_PER_MINUTE = 1050;
inline constexpr int IDC_RECORDING_QUALITY = 1055;
inline constexpr int IDC_RECORDING_FOLDER = 1034;
// A control of this program's own, beside the dialog's original ones.
inline constexpr int IDC_RECORD_ON_START = 1401;

// Recorded files (template 163).
inline constexpr int IDC_FILE_LIST = 1053;
inline constexpr int IDC_DELETE_FILE = 1043;
inline constexpr int IDC_AUTO_DELETE = 1054;
inline constexpr int IDC_QUOTA_DAYS = 1034;

// IP camera settings (template 164).
inline constexpr int IDC_IPCAM_SERVER = 1034;
inline constexpr int IDC_IPCAM_PORT = 1061;
inline constexpr int IDC_IPCAM_LOGIN = 1062;
inline constexpr int IDC_IPCAM_PASSWORD = 1063;
inline constexpr int IDC_IPCAM_LOGIN_URL = 1317;
inline constexpr int IDC_IPCAM_IMAGE_URL = 1318;

// Web viewer (template 170), a dialog of this program's own: served or not, the port, the address
// and the certificates' fingerprints shown, a certificate and key of the user's.
inline constexpr int IDC_WEB_ENABLED = 1410;
inline constexpr int IDC_WEB_PORT = 1411;
inline constexpr int IDC_WEB_ADDRESS = 1412;
inline constexpr int IDC_WEB_CA_FINGERPRINT = 1413;
inline constexpr int IDC_WEB_SERVER_FINGERPRINT = 1414;
inline constexpr int IDC_WEB_CERTIFICATE_FILE = 1415;
inline constexpr int IDC_WEB_KEY_FILE = 1416;
inline constexpr int IDC_WEB_OWN_CERTIFICATE = 1417;

// IP cameras list (template 165).
inline constexpr int IDC_IPCAM_LIST = 1053;
inline constexpr int IDC_IPCAM_ADD = 1043;
inline constexpr int IDC_IPCAM_EDIT = 1064;
inline constexpr int IDC_IPCAM_DELETE = 1065;

}  // namespace resources
