// orvelo-relay: the relay service on the command line. Events go to standard output, one line
// each; errors to standard error.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/relay/relay_arguments.h"
#include "tools/relay/relay_service.h"

using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using cli::PrintEventLine;

int main(int argc, char** argv) {
  const RelayArguments arguments = ParseRelayArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "orvelo-relay: %s\nTry 'orvelo-relay --help'.\n", arguments.error.c_str());
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(RelayUsage().c_str(), stdout);
    return kExitOk;
  }

  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A reader that goes away must not end the relay; the event lines are lost instead.
  signal(SIGPIPE, SIG_IGN);

  RelayService relay(arguments.options, PrintEventLine);
  const std::string error = relay.Start();
  if (!error.empty()) {
    std::fprintf(stderr, "orvelo-relay: %s\n", error.c_str());
    return kExitFailure;
  }
  int received = 0;
  sigwait(&stopSignals, &received);
  relay.Stop();
  PrintEventLine(received == SIGINT ? "stopped on SIGINT" : "stopped on SIGTERM");
  return kExitOk;
}
