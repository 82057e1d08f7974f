// HTTP GET over libcurl, standing in for the Windows Internet client.
//
// One HttpClient per peer (a camera, the relay's configuration server): cookies a reply sets are
// sent with the client's later requests, the proxy comes from the usual environment variables
// (http_proxy, no_proxy, ...), and any number of threads may send requests at once. Redirects
// are followed, up to kMaxRedirects of them, to http and https URLs only; cookies go along.
// Every request is bounded: a time to connect, a time in all (redirects included), a body size
// and a size of each reply head; nothing waits longer than asked. A peer that floods the client
// with cookies keeps only its newest kMaxCookies.
//
//   platform::HttpClient client("orvelo-server");
//   const platform::HttpResult reply =
//       client.Get(url, {.connectTimeoutMs = 2000, .totalTimeoutMs = 5000, .maxBodyBytes = 4096});
//   if (reply.Ok()) Use(reply.status, reply.body);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class HttpError {
  kNone,             // the whole reply arrived
  kBadUrl,           // the URL cannot be parsed, or names a scheme other than http and https
  kResolve,          // the host (or the proxy) has no address
  kConnect,          // refused, unreachable, or no connection within the connect bound
  kTimeout,          // connected, but the reply did not end within the total bound
  kBodyTooLarge,     // the body passed maxBodyBytes; reading stopped there
  kHeadersTooLarge,  // a reply head passed kMaxHeaderBytes; the reply was refused there
  kRedirect,         // more than kMaxRedirects redirects, or one to a scheme not allowed
  kCancelled,        // HttpCancel::Cancel abandoned the request
  kTransfer,         // any other failure: reset, a reply that is not HTTP, ...
};

// Redirects followed for one request.
inline constexpr long kMaxRedirects = 5;
// The most a reply head (status line and header lines) may take.
inline constexpr std::size_t kMaxHeaderBytes = 32 * 1024;
// Cookies a client keeps; the newest stay.
inline constexpr std::size_t kMaxCookies = 20;

// A short English text for traces ("connection failed", ...).
const char* HttpErrorText(HttpError error);

struct HttpLimits {
  std::uint32_t connectTimeoutMs = 2000;
  std::uint32_t totalTimeoutMs = 5000;
  // The most body bytes read. A longer body ends the request with kBodyTooLarge, its first
  // maxBodyBytes bytes kept; 0 reads none (a request made only for its reply head).
  std::size_t maxBodyBytes = 131072;
};

struct HttpResult {
  HttpError error = HttpError::kNone;
  // The reply's status code, whatever it is (200, 403, 500 ...); 0 when no reply head arrived.
  int status = 0;
  std::string body;
  // libcurl's own words about a failure, for traces; empty on success.
  std::string detail;

  bool Ok() const { return error == HttpError::kNone; }
  // The server answered: a reply head arrived, whatever became of the body.
  bool Answered() const { return status != 0; }
};

// Lets one thread abandon the requests another thread is waiting on: Cancel ends every request
// made with this token at once (kCancelled), and every later one before it starts, until Reset.
class HttpCancel {
 public:
  HttpCancel();
  ~HttpCancel();
  HttpCancel(const HttpCancel&) = delete;
  HttpCancel& operator=(const HttpCancel&) = delete;

  void Cancel();
  void Reset();
  bool Cancelled() const;

 private:
  friend class HttpClient;
  struct Waiters;
  std::unique_ptr<Waiters> waiters_;
};

class HttpClient {
 public:
  // `userAgent` is sent as the User-Agent header of every request.
  explicit HttpClient(std::string userAgent);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A GET of `url` (http or https) within `limits`, following redirects.
  HttpResult Get(const std::string& url, const HttpLimits& limits = {},
                 HttpCancel* cancel = nullptr);

 private:
  struct Share;
  struct Transfer;
  void KeepNewestCookies(const std::vector<std::string>& namesSet);
  std::unique_ptr<Transfer> TakeTransfer();
  void ReturnTransfer(std::unique_ptr<Transfer> transfer);

  const std::string userAgent_;
  std::unique_ptr<Share> share_;
  std::mutex idleMutex_;
  // Finished transfers kept for the next request, with their open connections.
  std::vector<std::unique_ptr<Transfer>> idle_;
};

}  // namespace platform
