// orvelo-ipcam: an HTTP snapshot camera on the command line. Events go to standard output, one
// line each; errors to standard error.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/ipcam/ipcam_arguments.h"
#include "tools/ipcam/ipcam_service.h"

using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using cli::PrintEventLine;

int main(int argc, char** argv) {
  const ipcam::IpCamArguments arguments =
      ipcam::ParseIpCamArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "orvelo-ipcam: %s\nTry 'orvelo-ipcam --help'.\n", arguments.error.c_str());
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(ipcam::IpCamUsage().c_str(), stdout);
    return kExitOk;
  }

  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigwait below. SIGUSR1 is the camera telling itself it went down; SIGUSR2 moves a held
  // picture on.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  ipcam::IpCamService camera(arguments.options, PrintEventLine, [] { ::kill(::getpid(), SIGUSR1); });
  const std::string error = camera.Start();
  if (!error.empty()) {
    std::fprintf(stderr, "orvelo-ipcam: %s\n", error.c_str());
    return kExitFailure;
  }
  int received = 0;
  while (sigwait(&signals, &received) == 0 && received == SIGUSR2) camera.NextPicture();
  camera.Stop();
  if (received != SIGUSR1) PrintEventLine(received == SIGINT ? "stopped on SIGINT" : "stopped on SIGTERM");
  return kExitOk;
}
