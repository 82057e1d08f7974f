#include "link/phone_id.h"

#include <algorithm>

std::string NormalisePhoneId(const std::string& configured) {
  if (configured.size() == 7) return "0000" + configured + "0000";
  if (configured.size() == 8) return "0000" + configured.substr(0, 7) + "0000P";
  return configured;
}

namespace {

std::string WithoutSeparators(const std::string& id) {
  std::string out;
  out.reserve(id.size());
  std::copy_if(id.begin(), id.end(), std::back_inserter(out),
               [](char c) { return c != '-' && c != ' '; });
  return out;
}

}  // namespace

bool SamePhoneId(const std::string& a, const std::string& b) {
  return WithoutSeparators(a) == WithoutSeparators(b);
}
