#include "shell/relay_configuration_update.h"

#include <algorithm>

#include "platform/http.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysBetweenUpdates = 30;

}  // namespace

const std::string& RelayConfigurationUrl() {
  static const std::string url = ORVELO_RELAY_CONFIG_URL;
  return url;
}

bool RelayUpdateDue(std::int64_t lastUpdate, std::int64_t now) {
  return (now - lastUpdate) / kSecondsPerDay > kDaysBetweenUpdates;
}

std::optional<std::string> FetchRelayConfigurationLine(const std::string& url) {
  platform::HttpClient client(platform::ExecutableName());
  const platform::HttpResult reply =
      client.Get(url, {.connectTimeoutMs = kRelayConfigurationConnectMs,
                       .totalTimeoutMs = kRelayConfigurationTotalMs,
                       .maxBodyBytes = kRelayConfigurationMaxBytes});
  // Only the first line counts: once it has ended, whatever became of the rest does not matter.
  // The status is not looked at; the body is read as the configuration whatever it is.
  const bool lineEnded = reply.body.find_first_of("\r\n") != std::string::npos;
  const bool bodyRead = reply.Ok() || reply.error == platform::HttpError::kBodyTooLarge;
  if (!lineEnded && !bodyRead) {
    TRACE("UpdateRelayConfiguration: %s\n", platform::HttpErrorText(reply.error));
    return std::nullopt;
  }
  const std::string_view body(reply.body.data(), std::min(reply.body.size(), kRelayConfigurationMaxBytes));
  return std::string(FirstLine(body));
}

void UpdateRelayConfiguration(std::int64_t lastUpdate, platform::Clock& clock,
                              const std::string& url, const StoreRelayConfigurationCallback& store) {
  if (!RelayUpdateDue(lastUpdate, clock.Now())) return;
  const std::optional<std::string> line = FetchRelayConfigurationLine(url);
  if (!line || line->empty()) return;
  const std::optional<RelayConfiguration> configuration = ParseRelayConfiguration(*line);
  if (!configuration) return;
  store(*configuration, clock.Now());
}
