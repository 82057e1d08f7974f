// The access settings dialog: relay use, site name, the four phones of the access list with
// their optional names and their "Phone access" and "PC access" permissions, and, behind
// "Advanced", the two relay addresses. It works on copies that its caller fills before it opens
// and reads back after OK.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialog.h"

class CRouterDlg : public ui::Dialog {
 public:
  static constexpr int kRows = 4;
  static constexpr int IDC_ROUTER_NO = 1011;
  static constexpr int IDC_ROUTER_YES = 1012;
  static constexpr int IDC_LOCATION = 1013;
  static constexpr int IDC_ADVANCED = 1017;
  static constexpr std::array<int, kRows> IDC_PHONE_ID = {1014, 1015, 1016, 1018};
  static constexpr std::array<int, kRows> IDC_USER_NAME = {1034, 1039, 1040, 1041};
  static constexpr std::array<int, kRows> IDC_PHONE_ACCESS = {1035, 1036, 1037, 1038};
  static constexpr std::array<int, kRows> IDC_PC_ACCESS = {1043, 1044, 1045, 1046};
  static constexpr int kMaxLocationLength = 16;

  static const char* const kNoAccessWarning;
  static const char* const kWrongIdFormat;

  explicit CRouterDlg(ui::Dialog* owner = nullptr);
  ~CRouterDlg() override;

  // 0 "NO", 1 "YES", -1 neither.
  int m_useRouter = -1;
  std::array<std::string, kRows> m_phoneIMEI;
  std::array<int, kRows> m_phoneAccess{};
  std::array<int, kRows> m_pcAccess{};
  std::string m_location;
  std::uint32_t m_routerPrimeIP = 0;
  std::uint32_t m_routerSecondIP = 0;
  std::array<std::string, kRows> m_userName;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  void EnableRelayControls(bool enabled);
  void OnAdvanced();
  // The checks of the access list, in their order: at least one permission (or the user's
  // consent to none), then the length of every permitted phone ID.
  void ValidateAccessList(ui::DataExchange& dx);
};

// Whether a phone ID, as typed, spaces counted, has one of the lengths phone IDs have.
bool IsPhoneIdLength(const std::string& phoneId);
