// orvelo-server: the program. Qt draws the windows; everything else is the toolkit-neutral core.
// `--setup` configures the server in a terminal instead, without any window; `--headless` hands
// the process over to the server's program without Qt.
#include <getopt.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "shell/rs_server_app.h"
#include "shell/setup/terminal_setup.h"
#include "ui/qt/qt_renderer.h"
#include "ui/qt/qt_user_script.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(Usage: orvelo-server [--setup | --headless | --help | --version]

Orvelo Server: a camera server. Shows the local and network cameras in its window, serves
them to phones over the phone protocol (directly or through a relay) and to browsers
(the web viewer, when it is turned on), and records them.
Everything is set in the program's own dialogs; settings live in
$XDG_CONFIG_HOME/orvelo/registry.sqlite (~/.config/orvelo/ by default).
SIGTERM or Ctrl+C ends the program as its "Exit" command does.

  --setup     configure the server in this terminal: the server password, relay use,
              the phones' access, the site name, network cameras, the recording folder,
              "Record when the server starts" and the web viewer; run again, it starts
              from the stored values
  --headless  run the server with no window and no display, as a service: each
              message is a line on standard error, SIGHUP reads the settings again,
              SIGTERM ends it; refused (status 78) without a server password
  --help      show this text
  --version   show the program's version
)";

// getopt_long's answers for the options.
enum Option : int { kSetup = 1, kHeadless, kHelp, kVersion };

int Refuse(const char* argument) {
  std::fprintf(stderr, "orvelo-server: unknown option '%s'\nTry 'orvelo-server --help'.\n", argument);
  return kExitUsage;
}

// The same process goes on as the headless program, which links no Qt: none of it is loaded.
int RunHeadless(char* program) {
  const std::string headless = platform::ExecutableFolder() + "/" ORVELO_HEADLESS_PROGRAM;
  char headlessOption[] = "--headless";
  char* arguments[] = {program, headlessOption, nullptr};
  ::execv(headless.c_str(), arguments);
  std::fprintf(stderr, "orvelo-server: cannot start %s: %s\n", headless.c_str(), std::strerror(errno));
  return 1;
}

int RunWindow(int argc, char** argv) {
  CRSServerApp app;
  platform::WatchTerminationRequests([] { ui::RequestTermination(); });
  QApplication qt(argc, argv);
  ui::qt::QtRenderer renderer;
  // Nobody can see or answer a box on the offscreen platform (a server run without a screen):
  // boxes go to standard error and take their default answer, so the program does not stop there.
  if (QGuiApplication::platformName() == "offscreen") platform::InstallMessageBoxes(nullptr);
  // Test hook: ORVELO_UI_SCRIPT names a file of user input to play into the windows.
  std::unique_ptr<ui::qt::QtUserScript> userScript;
  if (const char* script = std::getenv("ORVELO_UI_SCRIPT")) {
    userScript = std::make_unique<ui::qt::QtUserScript>(script);
  }
  return app.Run();
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt sees the arguments, so Qt's own options are refused like any other. The
  // first argument that is not an option ends the options, and is refused.
  static const option kOptions[] = {
      {"setup", no_argument, nullptr, kSetup},
      {"headless", no_argument, nullptr, kHeadless},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  bool help = false;
  bool version = false;
  bool setup = false;
  bool headless = false;
  for (;;) {
    const int argument = optind;
    const int found = getopt_long(argc, argv, "+", kOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case kSetup: setup = true; break;
      case kHeadless: headless = true; break;
      case kHelp: help = true; break;
      case kVersion: version = true; break;
      default: return Refuse(argv[argument]);
    }
  }
  if (optind < argc) return Refuse(argv[optind]);
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::puts("Orvelo Server Version " ORVELO_VERSION);
    return 0;
  }
  if (setup && headless) {
    std::fputs("orvelo-server: --setup and --headless are two ways to run; give one.\n", stderr);
    return kExitUsage;
  }
  if (setup) return RunTerminalSetup(STDIN_FILENO, STDOUT_FILENO);
  if (headless) return RunHeadless(argv[0]);
  return RunWindow(argc, argv);
}
