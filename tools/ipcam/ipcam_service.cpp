#include "tools/ipcam/ipcam_service.h"

#include <httplib.h>

#include <random>

#include "platform/socket.h"
#include "tools/httpd/server_thread.h"
#include "tools/ipcam/crafted_jpegs.h"

namespace ipcam {

namespace {

// A dripped reply: this many bytes, then a pause.
constexpr std::size_t kDripBytes = 100;
constexpr int kDripPauseMs = 100;
// Filler after the picture of a huge or endless reply, written a block at a time.
constexpr std::size_t kFillerBlock = 64 * 1024;
// Enough threads that a few replies that never end leave the others served.
constexpr std::size_t kServerThreads = 32;
// A name for the event line of the picture a reply carries, and the mark that it carried one.
constexpr const char* kPictureHeader = "X-Picture";
// The query parameter that counts a request's redirects.
constexpr const char* kHopParameter = "orvelo-hop";
// Flood headers are split into lines of at most this many bytes of value.
constexpr std::size_t kFloodLineBytes = 1000;

std::string NewSessionId() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id += kHex[random() % 16];
  return id;
}

// The value of one cookie in a Cookie header ("a=1; b=2"), or empty.
std::string CookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

}  // namespace

IpCamService::IpCamService(IpCamOptions options, EventSink events, std::function<void()> down)
    : options_(std::move(options)), events_(std::move(events)), onDown_(std::move(down)) {}

IpCamService::~IpCamService() { Stop(); }

std::string IpCamService::Endpoint() const {
  return platform::FormatAddress(options_.address) + ":" + std::to_string(port_);
}

void IpCamService::Event(const std::string& line) {
  std::lock_guard lock(eventMutex_);
  if (events_) events_(line);
}

std::string IpCamService::Start() {
  if (server_) return "the camera is already running";
  std::string reason;
  source_ = options_.folder.empty()
                ? PictureSource::TestScene(options_.width, options_.height, options_.quality, options_.cmyk)
                : PictureSource::FromFolder(options_.folder, reason, options_.cmyk);
  if (!source_) return reason.empty() ? "cannot make the test scene" : reason;
  if (options_.fault == Fault::kBomb) {
    bomb_ = GreyJpeg(8192, 8192, GreyCoding::kProgressiveArithmetic);
    if (bomb_.empty()) return "cannot make the decompression bomb";
  }

  server_ = std::make_unique<httplib::Server>();
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // A reply's head and body are written apart; unsent small segments must not wait for the
  // client's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  // An idle connection holds Stop up until it times out: keep that short.
  server_->set_keep_alive_timeout(1);
  // Going down must refuse the very next request, so no connection outlives its request then.
  if (options_.downAfter) server_->set_keep_alive_max_count(1);
  server_->Get(httpd::ExactPath(options_.loginPath), [this](const httplib::Request& req, httplib::Response& res) {
    Login(req, res);
  });
  server_->Get(httpd::ExactPath(options_.picturePath), [this](const httplib::Request& req, httplib::Response& res) {
    Picture(req, res);
  });
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    Logged(req, res);
  });

  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  std::string error;
  const std::string host = platform::FormatAddress(options_.address);
  serving_ = std::make_unique<httpd::ServerThread>(*server_);
  port_ = serving_->Bind(host, options_.port, error);
  if (port_ == 0) {
    serving_.reset();
    server_.reset();
    return "cannot listen on " + host + ":" + std::to_string(options_.port) + ": " + error;
  }
  // Announced before any request is served, so it is the first line.
  Event("listening " + Endpoint());
  started_ = std::chrono::steady_clock::now();
  serving_->Start();
  return {};
}

void IpCamService::Stop() {
  if (!server_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  serving_->Stop();
  serving_.reset();
  server_.reset();
}

bool IpCamService::Pause(int ms) {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

bool IpCamService::HasSession(const httplib::Request& req) {
  const std::string id = CookieValue(req.get_header_value("Cookie"), kSessionCookie);
  std::lock_guard lock(mutex_);
  return !id.empty() && sessions_.count(id) != 0;
}

void IpCamService::NextPicture() {
  if (!options_.hold || !source_) return;
  Event("holding picture " + source_->Name(++held_));
}

std::uint64_t IpCamService::PictureIndex(std::uint64_t request) const {
  if (options_.hold) return held_;
  if (options_.fps == 0) return request;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_);
  return static_cast<std::uint64_t>(elapsed.count()) * options_.fps / 1000;
}

bool IpCamService::Redirected(const httplib::Request& req, httplib::Response& res) const {
  const std::string hopText = req.get_param_value(kHopParameter);
  const unsigned hop = hopText.empty() ? 0 : static_cast<unsigned>(std::strtoul(hopText.c_str(), nullptr, 10));
  if (hop >= options_.redirects) return false;
  // The same target with the count one higher: an earlier count is the query's last parameter.
  std::string target = req.target;
  const std::size_t earlier = target.find(std::string(kHopParameter) + "=");
  if (earlier != std::string::npos) target.erase(earlier - 1);
  target += target.find('?') == std::string::npos ? "?" : "&";
  target += std::string(kHopParameter) + "=" + std::to_string(hop + 1);
  res.set_redirect(target, 302);
  return true;
}

void IpCamService::Flood(httplib::Response& res) {
  for (unsigned i = 0; i < options_.floodCookies; ++i) {
    const std::string name = "flood" + std::to_string(floodCookiesSet_++);
    res.set_header("Set-Cookie", name + "=" + std::string(options_.cookieBytes, 'c') + "; Path=/");
  }
  std::size_t left = options_.headerBytes;
  for (int line = 0; left > 0; ++line) {
    const std::size_t bytes = std::min(left, kFloodLineBytes);
    res.set_header("X-Flood-" + std::to_string(line), std::string(bytes, 'h'));
    left -= bytes;
  }
}

void IpCamService::Login(const httplib::Request& req, httplib::Response& res) {
  if (Redirected(req, res)) return;
  if (options_.user && (req.get_param_value("$login_un") != *options_.user ||
                        req.get_param_value("$login_pw") != *options_.password)) {
    res.status = 403;
    res.set_content("<html><body>Wrong user name or password.</body></html>\n", "text/html");
    return;
  }
  const std::string id = NewSessionId();
  {
    std::lock_guard lock(mutex_);
    sessions_.insert(id);
  }
  ++logins_;
  res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id + "; Path=/");
  res.set_content("<html><body>Logged in.</body></html>\n", "text/html");
}

void IpCamService::Picture(const httplib::Request& req, httplib::Response& res) {
  if (Redirected(req, res)) return;
  Flood(res);
  res.set_header("Cache-Control", "no-cache");
  if (options_.requireLogin && !HasSession(req)) {
    res.status = 403;
    res.set_content("Log in first.\n", "text/plain");
    return;
  }
  switch (options_.fault) {
    case Fault::kNotJpeg:
      res.set_content("<html><head><title>Camera</title></head><body>Please log in.</body></html>\n",
                      "text/html");
      return;
    case Fault::kStatus:
      res.status = options_.status;
      res.set_content("Error " + std::to_string(options_.status) + "\n", "text/plain");
      return;
    case Fault::kBomb:
      ++requests_;
      res.set_header(kPictureHeader, "bomb");
      res.set_content(bomb_, "image/jpeg");
      return;
    default:
      break;
  }
  const std::uint64_t index = PictureIndex(requests_++);
  const std::shared_ptr<const std::string> jpeg = source_->Jpeg(index);
  res.set_header(kPictureHeader, source_->Name(index));
  switch (options_.fault) {
    case Fault::kSlow:
      res.set_content_provider(
          jpeg->size(), "image/jpeg",
          [this, jpeg](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (!Pause(kDripPauseMs)) return false;
            return sink.write(jpeg->data() + offset, std::min(length, kDripBytes));
          });
      return;
    case Fault::kHuge:
      res.set_content_provider(
          options_.hugeBytes, "image/jpeg",
          [this, jpeg](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (!Pause(0)) return false;
            if (offset < jpeg->size()) {
              return sink.write(jpeg->data() + offset, std::min(length, jpeg->size() - offset));
            }
            const std::string filler(std::min(length, kFillerBlock), '\0');
            return sink.write(filler.data(), filler.size());
          });
      return;
    case Fault::kEndless:
      res.set_chunked_content_provider(
          "image/jpeg", [this, jpeg](std::size_t offset, httplib::DataSink& sink) {
            if (!Pause(0)) return false;
            if (offset == 0) return sink.write(jpeg->data(), jpeg->size());
            const std::string filler(kFillerBlock, '\0');
            return sink.write(filler.data(), filler.size());
          });
      return;
    default:
      res.set_content(*jpeg, "image/jpeg");
      return;
  }
}

void IpCamService::Logged(const httplib::Request& req, const httplib::Response& res) {
  const bool login = req.path == options_.loginPath;
  const bool picture = res.has_header(kPictureHeader);
  // The login's query holds the password: its line names the path alone.
  std::string line = req.method + " " + (login ? req.path : req.target) + " " +
                     std::to_string(res.status);
  if (login) line += res.status == 200 ? " login" : " login-refused";
  if (picture) line += " picture " + res.get_header_value(kPictureHeader);
  if (req.path == options_.picturePath) line += HasSession(req) ? " session" : " no-session";
  Event(line + " from " + req.remote_addr + ":" + std::to_string(req.remote_port));
  if (!picture) return;
  const std::uint64_t served = ++picturesServed_;
  if (options_.downAfter && served == *options_.downAfter && !down_.exchange(true)) {
    Event("down after " + std::to_string(served) + " pictures");
    serving_->StopAccepting();
    if (onDown_) onDown_();
  }
}

}  // namespace ipcam
