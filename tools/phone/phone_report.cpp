/*
 * Condenses a finished PhoneReport into one line of text, with the frame gaps reduced to their
 * median and 99th percentile.
 */
#include "tools/phone/phone_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace phone {

// Takes the values by copy, so sorting leaves the report's gaps in order of arrival.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For 10, 20, 30, 40 a fraction of 0.5 gives rank 2 and the value 20, and 0.99 gives rank 4 and
  // the value 40. Fraction 0 gives rank 0, which is raised to 1 below.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

std::string SummaryLine(const PhoneReport& r) {
  // The site name is the server's text: keep the line one line of plain pairs.
  std::string site = r.site;
  for (char& c : site) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being
    // replaced.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  const double fps = r.streamSeconds > 0 ? static_cast<double>(r.frames) / r.streamSeconds : 0;
  char line[1024];
  std::snprintf(line, sizeof line,
                "summary result=%s site=\"%s\" width=%d height=%d references=%d frames=%llu full=%llu "
                "diff=%llu decode_failures=%llu bytes=%llu fps=%.2f ref_latency_ms=%.2f "
                "gap_p50_ms=%.2f gap_p99_ms=%.2f interval_ms=%u lag_max=%u commands=%d sersby=%d "
                "motion=%d keepalives=%d saved=%d command_closed=%d stream_closed=%d",
                r.result.c_str(), site.c_str(), r.width, r.height, r.references,
                static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(r.fullFrames),
                static_cast<unsigned long long>(r.differenceFrames),
                static_cast<unsigned long long>(r.decodeFailures), static_cast<unsigned long long>(r.bytes),
                fps, r.referenceLatencyMs, Percentile(r.frameGapsMs, 0.5), Percentile(r.frameGapsMs, 0.99),
                r.lastIntervalMs, r.maxLag, r.commandsSent, r.standbyAnswered ? 1 : 0, r.motion ? 1 : 0,
                r.keepAlives, r.saved, r.commandClosed ? 1 : 0, r.streamClosed ? 1 : 0);
  return line;
}

}  // namespace phone
