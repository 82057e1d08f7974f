#include "shell/rs_server_app.h"

#include "shell/rs_server_dlg.h"

CRSServerApp::CRSServerApp() : ui::Application("Orvelo Server") {}

void CRSServerApp::OnTerminationRequest() {
  m_terminationRequested = true;
  if (m_dialog) m_dialog->PostMessage(WM_TERMINATE_PROGRAM);
}

bool CRSServerApp::InitInstance() {
  CRSServerDlg dialog;
  SetMainWindow(&dialog);
  m_dialog = &dialog;
  if (m_terminationRequested) dialog.PostMessage(WM_TERMINATE_PROGRAM);
  dialog.DoModal();
  m_dialog = nullptr;
  SetMainWindow(nullptr);
  return false;
}
