// The application object: runs the main window as a modal dialog for the whole life of the
// program, and ends it when the program is asked to terminate.
#pragma once

#include "ui/application.h"

class CRSServerDlg;

class CRSServerApp : public ui::Application {
 public:
  CRSServerApp();

 protected:
  bool InitInstance() override;
  // Ends the main window as the Cancel command does, also in full-screen view; a request that
  // comes before the window exists ends it as soon as it runs, one that comes after finds
  // nothing left to end.
  void OnTerminationRequest() override;

 private:
  // Window's thread only, as every termination request is carried out there.
  CRSServerDlg* m_dialog = nullptr;
  bool m_terminationRequested = false;
};
