// A browser's side of the web viewer for the tests: HTTPS requests and a WebSocket over TLS that
// trust only the server's own authority and check its certificate against the address. Every
// call waits at most its time-out, so a server that does not answer fails the test instead of
// hanging it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webtest {

struct Reply {
  int status = 0;  // 0: no answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class WebClient {
 public:
  WebClient(std::uint16_t port, std::string caPem);
  Reply Get(const std::string& target, const Headers& headers = {});
  Reply Post(const std::string& target, const std::string& form, const Headers& headers = {});
  // Logs in with `password`; the cookie value, empty when refused.
  std::string LogIn(const std::string& password);
  // "https://127.0.0.1:PORT"
  std::string Origin() const;
  std::uint16_t Port() const { return port_; }
  const std::string& CaPem() const { return caPem_; }

 private:
  Reply Send(const std::string& method, const std::string& target, const std::string& body, const Headers& headers);
  std::uint16_t port_;
  std::string caPem_;
};

// A response read as it comes, for streams that do not end (/mjpeg).
class StreamReader {
 public:
  StreamReader();
  ~StreamReader();
  bool Open(const WebClient& web, const std::string& target, const Headers& headers);
  // Reads until `text` has come at or after byte `from` of the response; false on time-out.
  bool ReadUntil(const std::string& text, std::size_t from = 0, int timeoutMs = 10000);
  // Reads until at least `size` bytes have come.
  bool ReadAtLeast(std::size_t size, int timeoutMs = 10000);
  const std::string& Received() const;

 private:
  bool ReadMore(int timeoutMs);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct Message {
  bool text = false;
  std::string bytes;
};

class ViewerClient {
 public:
  ViewerClient();
  ~ViewerClient();
  // Upgrades "/stream" with the session cookie and the Origin given (none when empty). False
  // when the server refuses; `refused` then holds its answer.
  bool Connect(const WebClient& web, const std::string& cookie, const std::string& origin, Reply* refused = nullptr,
               int receiveBuffer = 0);
  // The next message; none when none comes within the time-out or the connection ended.
  std::optional<Message> Read(int timeoutMs = 10000);
  // The next text message, skipping binary ones; none as Read.
  std::optional<std::string> ReadText(int timeoutMs = 10000);
  bool SendText(const std::string& text);
  bool SendBinary(const std::string& bytes);
  // Sends the phone's acknowledgement token for frame `number`.
  bool Acknowledge(std::uint16_t number, std::uint32_t rate = 0);
  // The close code and reason, once the server has closed.
  int CloseCode() const;
  std::string CloseReason() const;
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace webtest
