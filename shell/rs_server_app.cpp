#include "shell/rs_server_app.h"

#include "shell/rs_server_dlg.h"

CRSServerApp::CRSServerApp() : ui::Application("Orvelo Server") {}

void CRSServerApp::RequestTermination() {
  m_terminationRequested = true;
  if (CRSServerDlg* dialog = m_dialog.load()) dialog->PostMessage(WM_TERMINATE_PROGRAM);
}

bool CRSServerApp::InitInstance() {
  CRSServerDlg dialog;
  SetMainWindow(&dialog);
  m_dialog = &dialog;
  // A request that came before the window existed is carried out once it runs.
  if (m_terminationRequested) dialog.PostMessage(WM_TERMINATE_PROGRAM);
  dialog.DoModal();
  m_dialog = nullptr;
  SetMainWindow(nullptr);
  return false;
}
