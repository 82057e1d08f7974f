// orvelo-server: the program. Qt draws the windows; everything else is the toolkit-neutral core.
#include <QApplication>

#include "platform/termination.h"
#include "shell/rs_server_app.h"
#include "ui/qt/qt_renderer.h"

int main(int argc, char** argv) {
  CRSServerApp app;
  platform::WatchTerminationRequests([&app] { app.RequestTermination(); });
  QApplication qt(argc, argv);
  ui::qt::QtRenderer renderer;
  return app.Run();
}
