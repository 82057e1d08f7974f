#include "platform/termination.h"

#include <csignal>
#include <pthread.h>

#include "platform/threading.h"

namespace platform {

void WatchTerminationRequests(std::function<void()> onTerminate, std::function<void()> onReload) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (onReload) sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Lives as long as the process; its handle is let go, so it never holds up the exit.
  Thread watcher([signals, onTerminate = std::move(onTerminate), onReload = std::move(onReload)] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      if (received == SIGHUP) {
        onReload();
      } else {
        onTerminate();
      }
    }
  });
}

}  // namespace platform
