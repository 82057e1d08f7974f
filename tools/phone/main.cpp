// orvelo-phone: a phone client for the Orvelo Server, for trying a server out and for scripts.
#include <cstdio>
#include <string>

#include "tools/phone/phone_options.h"
#include "tools/phone/phone_session.h"

int main(int argc, char** argv) {
  phone::PhoneOptions options;
  std::string error;
  switch (phone::ParseOptions(argc, argv, options, error)) {
    case phone::ParseOutcome::Help:
      std::fputs(phone::UsageText(), stdout);
      return phone::kExitOk;
    case phone::ParseOutcome::Usage:
      std::fprintf(stderr, "orvelo-phone: %s\nTry 'orvelo-phone --help'.\n", error.c_str());
      return phone::kExitUsage;
    case phone::ParseOutcome::Run:
      break;
  }
  phone::PhoneSession session(options);
  const int code = session.Run();
  if (code != phone::kExitOk) std::fprintf(stderr, "orvelo-phone: %s\n", session.Error().c_str());
  std::printf("%s\n", phone::SummaryLine(session.Report()).c_str());
  return code;
}
