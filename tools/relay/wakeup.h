// A descriptor a poll loop watches so another thread can wake it (an eventfd).
#pragma once

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Signal();
  // Clears the signals that arrived, after the loop woke.
  void Drain();

 private:
  int fd_;
};
