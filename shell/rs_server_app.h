// The application object: runs the main window as a modal dialog for the whole life of the
// program.
#pragma once

#include <atomic>

#include "ui/application.h"

class CRSServerDlg;

class CRSServerApp : public ui::Application {
 public:
  CRSServerApp();

  // Any thread: ends the program as the Cancel command does, also in full-screen view.
  void RequestTermination();

 protected:
  bool InitInstance() override;

 private:
  std::atomic<CRSServerDlg*> m_dialog{nullptr};
  std::atomic<bool> m_terminationRequested{false};
};
