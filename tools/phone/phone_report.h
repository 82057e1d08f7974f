// What a phone session measured, and its one-line summary of key=value pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace phone {

struct PhoneReport {
  std::string result = "failed";  // ok, wrong-password, not-ready or failed
  std::string site;
  int width = 0;
  int height = 0;
  int references = 0;
  std::uint64_t frames = 0;
  std::uint64_t fullFrames = 0;
  std::uint64_t differenceFrames = 0;
  std::uint64_t decodeFailures = 0;
  std::uint64_t bytes = 0;  // received on both channels
  double referenceLatencyMs = 0;
  double streamSeconds = 0;            // from each "SENDFRAME" to the last record of its loop
  std::vector<double> frameGapsMs;     // between the records that close a pass
  std::uint32_t lastIntervalMs = 0;    // the interval the server announced last
  std::uint32_t maxLag = 0;            // records sent beyond the phone's last acknowledgement
  int commandsSent = 0;
  bool standbyAnswered = false;
  bool motion = false;
  int keepAlives = 0;
  int saved = 0;
  // After a refused password: whether the server closed each channel.
  bool commandClosed = false;
  bool streamClosed = false;
};

// The value at `fraction` (0 … 1) of the sorted values, by nearest rank; 0 when there are none.
double Percentile(std::vector<double> values, double fraction);

std::string SummaryLine(const PhoneReport& report);

}  // namespace phone
