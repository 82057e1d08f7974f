// The relay's configuration web server: a small HTTP/1.0 server whose one resource is the line
// that tells servers where the relay is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket.h"

constexpr const char* kConfigurationPath = "/qrv/config/relay/std_45.html";
// The longest request head read; a longer one is answered with 431.
constexpr std::size_t kMaxRequestHead = 8192;

// "primary|secondary#streamport:cmdport:Orvelo Router;": the two relay addresses and the ports
// where servers sign on, the free text closed by the ";" a reader looks for.
std::string ConfigurationLine(std::uint32_t primary, std::uint32_t secondary,
                              std::uint16_t streamPort, std::uint16_t commandPort);

struct HttpAnswer {
  int status = 0;
  std::string method;  // as requested, for the event line
  std::string target;
  std::string bytes;   // the whole response
};

// The answer to one request head (the bytes before the blank line, which may be left out): the
// line for a GET or HEAD of the configuration path, 404 for other paths, 405 for other methods,
// 400 for anything that is not an HTTP/1.x request line.
HttpAnswer AnswerRequest(std::string_view head, const std::string& line);

// Reads one request within the slot's deadline and answers it; 431 for a head over
// kMaxRequestHead. Status 0: the client closed or went silent first and got nothing.
HttpAnswer ServeConfigurationRequest(platform::SocketSlot& client, const std::string& line);
