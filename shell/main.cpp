// orvelo-server: the program. Qt draws the windows; everything else is the toolkit-neutral core.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "platform/termination.h"
#include "shell/rs_server_app.h"
#include "ui/qt/qt_renderer.h"
#include "ui/qt/qt_user_script.h"

int main(int argc, char** argv) {
  CRSServerApp app;
  platform::WatchTerminationRequests([&app] { app.RequestTermination(); });
  QApplication qt(argc, argv);
  ui::qt::QtRenderer renderer;
  // Test hook: ORVELO_UI_SCRIPT names a file of user input to play into the windows.
  std::unique_ptr<ui::qt::QtUserScript> userScript;
  if (const char* script = std::getenv("ORVELO_UI_SCRIPT")) {
    userScript = std::make_unique<ui::qt::QtUserScript>(script);
  }
  return app.Run();
}
