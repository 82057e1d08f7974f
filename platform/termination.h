// Termination requests (SIGTERM, SIGINT: a logout, kill, Ctrl+C) and reload requests (SIGHUP:
// a service manager's "reload") turned into ordinary calls on a thread of our own, so the
// program shuts down or reloads in its usual order instead of being cut off mid-write.
#pragma once

#include <functional>

namespace platform {

// Blocks the signals in the calling thread and every thread it starts later, then waits for
// them on a watcher thread and calls `onTerminate` there for each SIGTERM and SIGINT, and
// `onReload` for each SIGHUP. Without `onReload` SIGHUP keeps its usual effect. Call it before
// any other thread exists.
void WatchTerminationRequests(std::function<void()> onTerminate, std::function<void()> onReload = {});

}  // namespace platform
