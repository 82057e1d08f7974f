#include "shell/headless/headless_refusal.h"

std::optional<std::string> HeadlessStartRefusal(const ServerSettings& settings) {
  if (settings.ServerPasswordUnreadable) {
    return "The stored server password could not be read: run 'orvelo-server --setup' first.";
  }
  if (settings.ServerPassword.empty()) return "No server password is set: run 'orvelo-server --setup' first.";
  return std::nullopt;
}
