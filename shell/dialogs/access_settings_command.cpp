#include "shell/dialogs/access_settings_command.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/qrv_router_msg.h"
#include "ui/data_exchange.h"

namespace {

constexpr int kPcIdCharacters = 15;

}  // namespace

std::string TrimmedPhoneId(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

std::string PcAccessId(const std::string& phoneId) {
  return ui::FirstCharacters(phoneId, kPcIdCharacters) + "P";
}

void FillAccessSettings(const ServerSettings& s, CRouterDlg& dlg) {
  dlg.m_useRouter = s.UseRouter;
  dlg.m_location = s.Location;
  for (int row = 0; row < resources::kAccessRows; ++row) {
    dlg.m_phoneIMEI[row] = s.PhoneIMEI[row];
    dlg.m_userName[row] = s.UserName[row];
    dlg.m_phoneAccess[row] = s.AccessIMEI[row];
    dlg.m_pcAccess[row] = s.AccessIMEI[resources::kAccessRows + row];
  }
  dlg.m_routerPrimeIP = s.RouterPrimeIP;
  dlg.m_routerSecondIP = s.RouterSecondIP;
}

void ApplyAccessSettings(const CRouterDlg& dlg, ServerSettings& s) {
  s.UseRouter = dlg.m_useRouter;
  for (int row = 0; row < resources::kAccessRows; ++row) {
    const std::string id = TrimmedPhoneId(dlg.m_phoneIMEI[row]);
    s.PhoneIMEI[row] = id;
    s.PhoneIMEI[resources::kAccessRows + row] = PcAccessId(id);
    s.UserName[row] = dlg.m_userName[row];
    s.AccessIMEI[row] = dlg.m_phoneAccess[row] ? 1 : 0;
    s.AccessIMEI[resources::kAccessRows + row] = dlg.m_pcAccess[row] ? 1 : 0;
  }
  s.Location = dlg.m_location;
  s.RouterPrimeIP = dlg.m_routerPrimeIP;
  s.RouterSecondIP = dlg.m_routerSecondIP;
}

bool RunAccessSettingsCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                              const RestartServerCallback& restartServer, ui::Dialog* owner) {
  CRouterDlg dlg(owner);
  FillAccessSettings(settings, dlg);
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) { ApplyAccessSettings(dlg, s); });
  restartServer();
  return true;
}

void RunRouterInfoCommand(ui::Dialog* owner) {
  CQRVRouterMsg dlg(owner);
  dlg.DoModal();
}
