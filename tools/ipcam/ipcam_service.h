// An HTTP snapshot camera on cpp-httplib: the login path answers with a session cookie, the
// picture path with the current picture of its source, or with the fault it was asked to show.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "tools/ipcam/ipcam_options.h"
#include "tools/ipcam/picture_source.h"

namespace httpd {
class ServerThread;
}
namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ipcam {

// The name of the session cookie a login sets.
inline constexpr const char* kSessionCookie = "OrveloCamSession";

class IpCamService {
 public:
  // One line per request, from the server's threads, one call at a time. `down` is called once
  // when the camera goes down after options.downAfter pictures.
  using EventSink = std::function<void(const std::string& line)>;
  IpCamService(IpCamOptions options, EventSink events, std::function<void()> down = {});
  ~IpCamService();
  IpCamService(const IpCamService&) = delete;
  IpCamService& operator=(const IpCamService&) = delete;

  // Reads the pictures, binds the port and starts serving; the reason on failure, empty on success.
  std::string Start();
  // Stops listening, ends every reply in progress and waits for the server's threads.
  void Stop();

  std::uint16_t Port() const { return port_; }
  // With options.hold, once started: every picture request from now on gets the next picture,
  // and a line "holding picture NAME" says which. Any thread.
  void NextPicture();
  // "127.0.0.1:PORT"
  std::string Endpoint() const;
  // Picture requests answered or being answered with a picture (faulty or not), replies that
  // carried a picture to their end, and logins that set a cookie.
  std::uint64_t PictureRequests() const { return requests_; }
  std::uint64_t PicturesServed() const { return picturesServed_; }
  std::uint64_t Logins() const { return logins_; }
  bool Down() const { return down_; }

 private:
  void Login(const httplib::Request& req, httplib::Response& res);
  void Picture(const httplib::Request& req, httplib::Response& res);
  // Sends the request on to its next redirect; false once it has been through all of them.
  bool Redirected(const httplib::Request& req, httplib::Response& res) const;
  // The flood of cookies and header lines a picture reply carries.
  void Flood(httplib::Response& res);
  void Logged(const httplib::Request& req, const httplib::Response& res);
  bool HasSession(const httplib::Request& req);
  std::uint64_t PictureIndex(std::uint64_t request) const;
  // Waits `ms` unless the camera stops first; false once it stops.
  bool Pause(int ms);
  void Event(const std::string& line);

  const IpCamOptions options_;
  const EventSink events_;
  const std::function<void()> onDown_;
  std::unique_ptr<PictureSource> source_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<httpd::ServerThread> serving_;
  std::uint16_t port_ = 0;
  std::chrono::steady_clock::time_point started_;

  std::atomic<std::uint64_t> requests_{0};
  std::atomic<std::uint64_t> picturesServed_{0};
  std::atomic<std::uint64_t> logins_{0};
  std::atomic<std::uint64_t> held_{0};
  std::atomic<std::uint64_t> floodCookiesSet_{0};
  std::string bomb_;
  std::atomic<bool> down_{false};

  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::set<std::string> sessions_;
  std::mutex eventMutex_;
};

}  // namespace ipcam
