// The exceptions that drive the link threads. None carries data.
#pragma once

#include <exception>

// The current connection is over: close it and begin a new connection cycle.
class QRVSExceptionRestart : public std::exception {
 public:
  const char* what() const noexcept override { return "QRVSExceptionRestart"; }
};

// The thread must end: it sets its own stop flag and leaves at the top of its loop.
class QRVSExceptionShutDown : public std::exception {
 public:
  const char* what() const noexcept override { return "QRVSExceptionShutDown"; }
};

// A connection attempt to the relay failed: try again. Deliberately outside the std::exception
// hierarchy, so a handler for std::exception never swallows it.
class QRVSExceptionRetry {
 public:
  virtual ~QRVSExceptionRetry() = default;
};
