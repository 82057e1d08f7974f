// A link's standby: the motion watch that runs on its own thread while the phone sleeps, and
// the events that hand its results to the command thread and the main window.
#pragma once

#include <atomic>

#include "platform/threading.h"

struct StandbyState {
  // The watch is over: motion was seen, the phone asked to stream, or the connection ended.
  void EndWatch() { alert = true; }
  // The main window has run the motion check the standby thread asked for.
  void MotionCheckDone() { motionChecked.Set(); }
  // Motion a check reports counts unless the check only renews the cameras' references.
  bool MotionCounts() const { return !renewingMotion; }

  std::atomic<bool> standbyActive{false};
  platform::ManualResetEvent alertEvent;
  platform::ManualResetEvent motionChecked;
  std::atomic<bool> alert{false};
  // The standby's first motion check only renews the cameras' references: what it sees is not
  // motion for the phone.
  std::atomic<bool> renewingMotion{false};
};
