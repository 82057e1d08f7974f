#include "tools/relay/config_server.h"

#include <sys/socket.h>

#include "link/channel_io.h"
#include "link/link_exceptions.h"

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

std::string Response(int status, const std::string& body, bool withBody) {
  std::string out = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  out += "Content-Type: text/plain; charset=us-ascii\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (status == 405) out += "Allow: GET, HEAD\r\n";
  out += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
  if (withBody) out += body;
  return out;
}

HttpAnswer Error(int status, HttpAnswer answer) {
  answer.status = status;
  answer.bytes = Response(status, std::to_string(status) + " " + Reason(status) + "\r\n", true);
  return answer;
}

// The path of an origin-form ("/path?query") or absolute-form ("http://host/path") target.
std::string_view PathOf(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  if (target.substr(0, kScheme.size()) == kScheme) {
    const std::size_t slash = target.find('/', kScheme.size());
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return target.substr(0, target.find_first_of("?#"));
}

// The index just past the blank line that ends a head, or npos.
std::size_t HeadEnd(const std::string& received) {
  const std::size_t crlf = received.find("\r\n\r\n");
  const std::size_t lf = received.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

// Lets the client read the whole answer: closing with unread request bytes would reset the
// connection, which may discard the answer before the client reads it.
void CloseGently(platform::SocketSlot& client) {
  {
    const platform::SocketSlot::Use use(client);
    if (use.fd() != platform::kNoSocket) ::shutdown(use.fd(), SHUT_WR);
  }
  char discard[1024];
  while (platform::Receive(client, discard, sizeof discard) > 0) {
  }
  client.ShutdownAndClose();
}

}  // namespace

std::string ConfigurationLine(std::uint32_t primary, std::uint32_t secondary,
                              std::uint16_t streamPort, std::uint16_t commandPort) {
  return platform::FormatAddress(primary) + "|" + platform::FormatAddress(secondary) + "#" +
         std::to_string(streamPort) + ":" + std::to_string(commandPort) + ":Orvelo Router;";
}

HttpAnswer AnswerRequest(std::string_view head, const std::string& line) {
  HttpAnswer answer;
  std::string_view requestLine = head.substr(0, head.find('\n'));
  if (!requestLine.empty() && requestLine.back() == '\r') requestLine.remove_suffix(1);

  const std::size_t firstSpace = requestLine.find(' ');
  const std::size_t secondSpace =
      firstSpace == std::string_view::npos ? firstSpace : requestLine.find(' ', firstSpace + 1);
  if (secondSpace == std::string_view::npos) return Error(400, answer);
  answer.method = std::string(requestLine.substr(0, firstSpace));
  answer.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
  const std::string_view version = requestLine.substr(secondSpace + 1);
  constexpr std::string_view kVersion = "HTTP/1.";
  if (answer.method.empty() || answer.target.empty() || version.size() != kVersion.size() + 1 ||
      version.substr(0, kVersion.size()) != kVersion || version.back() < '0' || version.back() > '9') {
    return Error(400, answer);
  }
  if (answer.method != "GET" && answer.method != "HEAD") return Error(405, answer);
  if (PathOf(answer.target) != kConfigurationPath) return Error(404, answer);
  answer.status = 200;
  answer.bytes = Response(200, line + "\r\n", answer.method == "GET");
  return answer;
}

HttpAnswer ServeConfigurationRequest(platform::SocketSlot& client, const std::string& line) {
  std::string received;
  HttpAnswer answer;
  std::size_t end = std::string::npos;
  char chunk[1024];
  while ((end = HeadEnd(received)) == std::string::npos && received.size() <= kMaxRequestHead) {
    const ssize_t n = platform::Receive(client, chunk, sizeof chunk);
    if (n <= 0) {
      client.ShutdownAndClose();
      return answer;
    }
    received.append(chunk, static_cast<std::size_t>(n));
  }
  if (end == std::string::npos || end > kMaxRequestHead) {
    answer = Error(431, answer);
  } else {
    answer = AnswerRequest(std::string_view(received).substr(0, end), line);
  }
  try {
    SendBytes(client, answer.bytes.data(), static_cast<std::int32_t>(answer.bytes.size()));
  } catch (const QRVSExceptionRestart&) {
    client.ShutdownAndClose();
    answer.status = 0;
    return answer;
  }
  CloseGently(client);
  return answer;
}
