#include "capture/ip_camera_urls.h"

namespace {

std::string Origin(const IPCameraSettings& settings) {
  return "http://" + settings.server + ":" + std::to_string(settings.port);
}

}  // namespace

std::string IPCameraLoginURL(const IPCameraSettings& settings) {
  std::string url = Origin(settings);
  const std::string* fills[] = {&settings.login, &settings.password};
  std::size_t filled = 0;
  std::size_t from = 0;
  // Searched in the configured text only, so a login holding "%s" is never filled itself.
  for (std::size_t at; filled < 2 && (at = settings.loginURL.find("%s", from)) != std::string::npos;) {
    url.append(settings.loginURL, from, at - from);
    url += *fills[filled++];
    from = at + 2;
  }
  url.append(settings.loginURL, from);
  return url;
}

std::string IPCameraImageURL(const IPCameraSettings& settings) {
  return Origin(settings) + settings.imageURL;
}
