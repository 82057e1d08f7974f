// The access settings dialog: relay use, site name, the four phones of the access list with
// their optional names and their "Phone access" and "PC access" permissions, and, behind
// "Advanced", the two relay addresses. It works on copies that its caller fills before it opens
// and reads back after OK.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "resources/resource_ids.h"
#include "ui/dialog.h"

class CRouterDlg : public ui::Dialog {
 public:
  static constexpr int kMaxLocationLength = 16;

  static const char* const kNoAccessWarning;
  static const char* const kWrongIdFormat;

  explicit CRouterDlg(ui::Dialog* owner = nullptr);
  ~CRouterDlg() override;

  // 0 "NO", 1 "YES", -1 neither.
  int m_useRouter = -1;
  std::array<std::string, resources::kAccessRows> m_phoneIMEI;
  std::array<int, resources::kAccessRows> m_phoneAccess{};
  std::array<int, resources::kAccessRows> m_pcAccess{};
  std::string m_location;
  std::uint32_t m_routerPrimeIP = 0;
  std::uint32_t m_routerSecondIP = 0;
  std::array<std::string, resources::kAccessRows> m_userName;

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
