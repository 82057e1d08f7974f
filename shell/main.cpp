// orvelo-server: the program. Qt draws the windows; everything else is the toolkit-neutral core.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/message_box.h"
#include "platform/termination.h"
#include "shell/rs_server_app.h"
#include "ui/qt/qt_renderer.h"
#include "ui/qt/qt_user_script.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(Usage: orvelo-server [--help | --version]

Orvelo Server: a camera server. Shows the local and network cameras in its window, serves
them to phones over the phone protocol (directly or through a relay) and records them.
Everything is set in the program's own dialogs; settings live in
$XDG_CONFIG_HOME/orvelo/registry.sqlite (~/.config/orvelo/ by default).
SIGTERM or Ctrl+C ends the program as its "Exit" command does.

  --help      show this text
  --version   show the program's version
)";

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt sees the arguments, so Qt's own options are refused like any other.
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      help = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      version = true;
    } else {
      std::fprintf(stderr, "orvelo-server: unknown option '%s'\nTry 'orvelo-server --help'.\n", argv[i]);
      return kExitUsage;
    }
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::puts("Orvelo Server Version " ORVELO_VERSION);
    return 0;
  }
  CRSServerApp app;
  platform::WatchTerminationRequests([] { ui::RequestTermination(); });
  QApplication qt(argc, argv);
  ui::qt::QtRenderer renderer;
  // Nobody can see or answer a box on the offscreen platform (a server run without a screen):
  // boxes go to standard error and take their first answer, so the program does not stop there.
  if (QGuiApplication::platformName() == "offscreen") platform::InstallMessageBoxes(nullptr);
  // Test hook: ORVELO_UI_SCRIPT names a file of user input to play into the windows.
  std::unique_ptr<ui::qt::QtUserScript> userScript;
  if (const char* script = std::getenv("ORVELO_UI_SCRIPT")) {
    userScript = std::make_unique<ui::qt::QtUserScript>(script);
  }
  return app.Run();
}
