// Termination requests (SIGTERM, SIGINT: a logout, kill, Ctrl+C) turned into an ordinary call on
// a thread of our own, so the program can shut down in its usual order instead of dying mid-write.
#pragma once

#include <functional>

namespace platform {

// Blocks both signals in the calling thread and every thread it starts later, then waits for
// them on a watcher thread and calls `onRequest` there for each one. Call it before any other
// thread exists.
void WatchTerminationRequests(std::function<void()> onRequest);

}  // namespace platform
