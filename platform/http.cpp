#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>

namespace platform {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one request has seen so far: the body read, the cap it must stay under, and whether a
// connection was made (a time-out before that is a failed connect).
struct Sink {
  std::string* body;
  std::size_t cap;
  bool tooLarge = false;
  bool connected = false;
};

// Called once the connection is made or reused, before the request is sent.
int Connected(void* user, char*, char*, int, int) {
  static_cast<Sink*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::size_t room = sink.cap - sink.body->size();
  if (n > room) {
    sink.body->append(data, room);
    sink.tooLarge = true;
    return 0;  // any count other than n stops the transfer
  }
  sink.body->append(data, n);
  return n;
}

HttpError ErrorOf(CURLcode code, bool tooLarge, bool connected) {
  switch (code) {
    case CURLE_OK: return HttpError::kNone;
    case CURLE_URL_MALFORMAT: return HttpError::kBadUrl;
    // Also a server's HTTP/0.9 reply, which only a made connection can bring.
    case CURLE_UNSUPPORTED_PROTOCOL: return connected ? HttpError::kTransfer : HttpError::kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::kResolve;
    case CURLE_COULDNT_CONNECT: return HttpError::kConnect;
    case CURLE_OPERATION_TIMEDOUT: return connected ? HttpError::kTimeout : HttpError::kConnect;
    case CURLE_WRITE_ERROR: return tooLarge ? HttpError::kBodyTooLarge : HttpError::kTransfer;
    default: return HttpError::kTransfer;
  }
}

}  // namespace

const char* HttpErrorText(HttpError error) {
  switch (error) {
    case HttpError::kNone: return "no error";
    case HttpError::kBadUrl: return "invalid URL";
    case HttpError::kResolve: return "host not found";
    case HttpError::kConnect: return "connection failed";
    case HttpError::kTimeout: return "reply timed out";
    case HttpError::kBodyTooLarge: return "reply too large";
    case HttpError::kCancelled: return "request cancelled";
    case HttpError::kTransfer: return "transfer failed";
  }
  return "unknown error";
}

// The multi handles of the requests waiting under one token, so Cancel can wake each at once.
struct HttpCancel::Waiters {
  mutable std::mutex mutex;
  bool cancelled = false;
  std::vector<CURLM*> multis;
};

HttpCancel::HttpCancel() : waiters_(std::make_unique<Waiters>()) {}
HttpCancel::~HttpCancel() = default;

void HttpCancel::Cancel() {
  std::lock_guard lock(waiters_->mutex);
  waiters_->cancelled = true;
  for (CURLM* multi : waiters_->multis) curl_multi_wakeup(multi);
}

void HttpCancel::Reset() {
  std::lock_guard lock(waiters_->mutex);
  waiters_->cancelled = false;
}

bool HttpCancel::Cancelled() const {
  std::lock_guard lock(waiters_->mutex);
  return waiters_->cancelled;
}

// The cookies (and resolved names) every transfer of one client shares, with the locks libcurl
// asks for when transfers of several threads touch them.
struct HttpClient::Share {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() {
    handle = curl_share_init();
    if (!handle) return;
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~Share() {
    if (handle) curl_share_cleanup(handle);
  }

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

// One easy handle inside a multi handle of its own: the multi handle is what lets a request be
// waited on and woken by Cancel. Kept between requests, so connections stay open.
struct HttpClient::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
  }
};

HttpClient::HttpClient(std::string userAgent) : userAgent_(std::move(userAgent)) {
  InitCurlOnce();
  share_ = std::make_unique<Share>();
}

HttpClient::~HttpClient() {
  idle_.clear();  // before the share they use
  share_.reset();
}

std::unique_ptr<HttpClient::Transfer> HttpClient::TakeTransfer() {
  {
    std::lock_guard lock(idleMutex_);
    if (!idle_.empty()) {
      auto transfer = std::move(idle_.back());
      idle_.pop_back();
      return transfer;
    }
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->easy = curl_easy_init();
  transfer->multi = curl_multi_init();
  if (!transfer->easy || !transfer->multi || !share_->handle) return nullptr;
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // several threads: no SIGALRM time-outs
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, with no file
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Connected);
  return transfer;
}

void HttpClient::ReturnTransfer(std::unique_ptr<Transfer> transfer) {
  std::lock_guard lock(idleMutex_);
  idle_.push_back(std::move(transfer));
}

HttpResult HttpClient::Get(const std::string& url, const HttpLimits& limits, HttpCancel* cancel) {
  HttpResult result;
  if (cancel && cancel->Cancelled()) {
    result.error = HttpError::kCancelled;
    return result;
  }
  std::unique_ptr<Transfer> transfer = TakeTransfer();
  if (!transfer) {
    result.error = HttpError::kTransfer;
    result.detail = "libcurl could not be set up";
    return result;
  }
  CURL* easy = transfer->easy;
  CURLM* multi = transfer->multi;
  Sink sink{&result.body, limits.maxBodyBytes};
  transfer->error[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &sink);

  if (cancel) {
    std::lock_guard lock(cancel->waiters_->mutex);
    cancel->waiters_->multis.push_back(multi);
  }
  bool cancelled = false;
  bool multiFailed = curl_multi_add_handle(multi, easy) != CURLM_OK;
  for (int running = 1; !multiFailed;) {
    multiFailed = curl_multi_perform(multi, &running) != CURLM_OK;
    if (multiFailed || running == 0) break;
    if ((cancelled = cancel && cancel->Cancelled())) break;
    // libcurl's own time-outs end the transfer; the wait only sets how often they are checked.
    multiFailed = curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK;
    if ((cancelled = cancel && cancel->Cancelled())) break;
  }
  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE) {
      code = message->data.result;
      finished = true;
    }
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  if (cancel) {
    std::lock_guard lock(cancel->waiters_->mutex);
    auto& multis = cancel->waiters_->multis;
    multis.erase(std::find(multis.begin(), multis.end(), multi));
  }

  result.status = static_cast<int>(status);
  if (cancelled) {
    result.error = HttpError::kCancelled;
  } else if (!finished) {
    result.error = HttpError::kTransfer;
    result.detail = "libcurl's multi interface failed";
  } else {
    result.error = ErrorOf(code, sink.tooLarge, sink.connected);
    if (code != CURLE_OK) {
      result.detail = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(code);
    }
  }
  if (!multiFailed) ReturnTransfer(std::move(transfer));
  return result;
}

}  // namespace platform
