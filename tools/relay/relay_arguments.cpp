/*
 * Turns the command line into RelayOptions or a single error text. The arguments are first split
 * into named values; then the four required ports are read, next the listening address, and last
 * the configuration settings, whose defaults build on that address. A final pass looks for ports
 * given twice. The first problem found ends the parse, so the options count only when the error is
 * empty.
 */
#include "tools/relay/relay_arguments.h"

#include <cstdint>
#include <map>
#include <optional>

#include "tools/cli/command_line.h"

// The default addresses and the configuration path are written out here as plain text, so a change
// to RelayOptions, to the parser's defaults or to kConfigurationPath needs the same change in this
// text.
std::string RelayUsage() {
  return "Usage: orvelo-relay --server-stream-port N --server-command-port N\n"
         "                    --phone-stream-port N --phone-command-port N\n"
         "                    [--address A.B.C.D]\n"
         "                    [--config-port N [--primary A.B.C.D] [--secondary A.B.C.D]]\n"
         "\n"
         "Joins camera servers that sign on at the server ports with the phones that connect to\n"
         "the phone ports, by phone ID, and passes their bytes through both ways.\n"
         "\n"
         "  --server-stream-port N   where servers sign on their streaming channel\n"
         "  --server-command-port N  where servers sign on their command channel\n"
         "  --phone-stream-port N    where phones open their streaming channel\n"
         "  --phone-command-port N   where phones open their command channel\n"
         "  --address A.B.C.D        the address to listen on (default 127.0.0.1; 0.0.0.0 for all)\n"
         "  --config-port N          also serve the configuration line over HTTP on this port,\n"
         "                           at /qrv/config/relay/std_45.html\n"
         "  --primary A.B.C.D        the primary relay address the line names (default: --address)\n"
         "  --secondary A.B.C.D      the secondary relay address it names (default: --primary)\n"
         "  --help                   show this text\n"
         "\n"
         "A port of 0 lets the system choose; the first line printed names the ports listened on.\n"
         "Then one line per event. SIGINT or SIGTERM stops the relay.\n"
         "Exit status: 0 stopped cleanly, 1 a port could not be opened, 2 bad arguments.\n";
}

RelayArguments ParseRelayArguments(const std::vector<std::string>& args) {
  RelayArguments result;
  RelayOptions& o = result.options;
  // Returns a copy of the result with the error set; options filled in before the failure stay in
  // it.
  const auto fail = [&](const std::string& error) {
    result.error = error;
    return result;
  };

  const cli::GivenOptions split = cli::SplitOptions(
      args,
      {"--server-stream-port", "--server-command-port", "--phone-stream-port", "--phone-command-port",
       "--address", "--config-port", "--primary", "--secondary"},
      {"--help"});
  // A splitting error wins over --help, while --help in turn skips the checks below, so it works
  // without the required ports.
  if (!split.error.empty()) return fail(split.error);
  result.help = split.Has("--help");
  if (result.help) return result;
  const std::map<std::string, std::string>& given = split.values;

  // Gives an empty string on success and otherwise the message for the user, leaving the field
  // untouched. A missing option is an error here, so an optional port must be looked up before
  // this is called.
  const auto port = [&](const char* name, std::uint16_t& out) -> std::string {
    const auto it = given.find(name);
    if (it == given.end()) return std::string(name) + " is required";
    const std::optional<std::uint16_t> parsed = cli::ParsePort(it->second);
    if (!parsed) return std::string(name) + ": \"" + it->second + "\" is not a port (0 to 65535)";
    out = *parsed;
    return {};
  };
  // Unlike the port helper this one expects the option to be present: at() throws for a missing
  // name, so each call sits behind a count() test.
  const auto address = [&](const char* name, std::uint32_t& out) -> std::string {
    const std::optional<std::uint32_t> parsed = cli::ParseAddress(given.at(name));
    if (!parsed) return std::string(name) + ": \"" + given.at(name) + "\" is not an IPv4 address";
    out = *parsed;
    return {};
  };

  // Pairs each option with the field it fills. The order decides which message appears when
  // several ports are missing or malformed.
  for (const auto& [name, field] :
       {std::pair<const char*, std::uint16_t*>{"--server-stream-port", &o.serverStreamPort},
        {"--server-command-port", &o.serverCommandPort},
        {"--phone-stream-port", &o.phoneStreamPort},
        {"--phone-command-port", &o.phoneCommandPort}}) {
    if (std::string error = port(name, *field); !error.empty()) return fail(error);
  }
  if (given.count("--address")) {
    if (std::string error = address("--address", o.address); !error.empty()) return fail(error);
  }

  // The option's presence switches the web server on, not its value, so --config-port 0 still
  // serves, on a port the system chooses.
  o.serveConfiguration = given.count("--config-port") != 0;
  if (!o.serveConfiguration) {
    for (const char* name : {"--primary", "--secondary"}) {
      // Refused rather than ignored, since without the web server no line would carry these
      // addresses.
      if (given.count(name)) return fail(std::string(name) + " needs --config-port");
    }
  } else {
    if (std::string error = port("--config-port", o.configPort); !error.empty()) return fail(error);
    o.primary = o.address;
    if (given.count("--primary")) {
      if (std::string error = address("--primary", o.primary); !error.empty()) return fail(error);
    }
    o.secondary = o.primary;
    if (given.count("--secondary")) {
      if (std::string error = address("--secondary", o.secondary); !error.empty()) return fail(error);
    }
    // A server cannot connect to "any address".
    if (o.primary == 0 || o.secondary == 0) {
      return fail("the configuration needs relay addresses servers can reach: give --primary "
                  "(and --secondary) when listening on 0.0.0.0");
    }
  }

  // The system would refuse the second bind; saying which options collide is clearer.
  std::map<std::uint16_t, std::string> used;
  const std::pair<const char*, std::uint16_t> ports[] = {
      {"--server-stream-port", o.serverStreamPort}, {"--server-command-port", o.serverCommandPort},
      {"--phone-stream-port", o.phoneStreamPort},   {"--phone-command-port", o.phoneCommandPort},
      {"--config-port", o.serveConfiguration ? o.configPort : std::uint16_t{0}}};
  for (const auto& [name, value] : ports) {
    // Zero asks the system for a port, so several options may share it without colliding.
    if (value == 0) continue;
    // emplace keeps the entry already there, so the iterator names the earlier option: 9000 for
    // both --server-stream-port and --config-port gives "--server-stream-port and --config-port
    // are both 9000".
    const auto [it, fresh] = used.emplace(value, name);
    if (!fresh) return fail(it->second + " and " + name + " are both " + std::to_string(value));
  }
  return result;
}
