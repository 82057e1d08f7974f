// orvelo-ipcam: an HTTP snapshot camera on the command line. Events go to standard output, one
// line each; errors to standard error.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ipcam/ipcam_arguments.h"
#include "tools/ipcam/ipcam_service.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Line by line, also into a pipe, so a script sees each request as it happens.
  std::fflush(stdout);
}

}  // namespace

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
  // for sigwait below. SIGUSR1 is the camera telling itself it went down.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  ipcam::IpCamService camera(arguments.options, PrintLine, [] { ::kill(::getpid(), SIGUSR1); });
  const std::string error = camera.Start();
  if (!error.empty()) {
    std::fprintf(stderr, "orvelo-ipcam: %s\n", error.c_str());
    return kExitFailure;
  }
  int received = 0;
  sigwait(&signals, &received);
  camera.Stop();
  if (received != SIGUSR1) PrintLine(received == SIGINT ? "stopped on SIGINT" : "stopped on SIGTERM");
  return kExitOk;
}
