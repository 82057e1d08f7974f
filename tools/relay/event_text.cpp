/*
 * Escapes text byte by byte for use in event lines and formats IPv4 endpoints, including the one
 * at the far end of a socket.
 */
#include "tools/relay/event_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/socket.h"

namespace {

std::string Escaped(const std::string& text, bool quoting) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps a typed \x0A distinct from an escaped newline.
    if (byte == '\\' || (quoting && byte == '"')) {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Four characters and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Printable(const std::string& text) { return Escaped(text, false); }

std::string Quoted(const std::string& text) { return '"' + Escaped(text, true) + '"'; }

std::string Word(const std::string& text) {
  // Only the blank needs a test among white space: a tab or newline leaves Printable as \x09 or
  // \x0A.
  if (text.empty() || text.find_first_of(" \"") != std::string::npos) return Quoted(text);
  return Printable(text);
}

std::string Endpoint(std::uint32_t address, std::uint16_t port) {
  return platform::FormatAddress(address) + ":" + std::to_string(port);
}

std::string RemoteEndpoint(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // A peer of another family would not have its address laid out as sockaddr_in.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) {
    return "?";
  }
  return Endpoint(ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port));
}
