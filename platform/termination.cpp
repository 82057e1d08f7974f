#include "platform/termination.h"

#include <csignal>
#include <pthread.h>

#include "platform/threading.h"

namespace platform {

void WatchTerminationRequests(std::function<void()> onRequest) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Lives as long as the process; its handle is let go, so it never holds up the exit.
  Thread watcher([signals, onRequest = std::move(onRequest)] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) == 0) onRequest();
    }
  });
}

}  // namespace platform
