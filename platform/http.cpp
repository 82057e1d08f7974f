#include "platform/http.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace platform {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one request has seen so far: the body read, the cap it must stay under, whether a
// connection was made (a time-out before that is a failed connect), the size of the reply head
// being read, and the names of the cookies its replies set, in order.
struct Sink {
  std::string* body;
  std::size_t cap;
  bool tooLarge = false;
  bool connected = false;
  std::size_t headBytes = 0;
  bool headTooLarge = false;
  std::vector<std::string> cookiesSet;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Called once the connection is made or reused, before the request is sent.
int Connected(void* user, char*, char*, int, int) {
  static_cast<Sink*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// Every line of every reply head, the redirects' included, after libcurl has taken what it
// needs from it (a cookie, a location).
std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // Each reply's head begins with its status line.
  if (StartsWithNoCase(line, "HTTP/")) sink.headBytes = 0;
  sink.headBytes += n;
  if (sink.headBytes > kMaxHeaderBytes) {
    sink.headTooLarge = true;
    return 0;  // any count other than n stops the transfer
  }
  constexpr std::string_view kSetCookie = "Set-Cookie:";
  if (StartsWithNoCase(line, kSetCookie)) {
    const std::string_view cookie = line.substr(kSetCookie.size());
    sink.cookiesSet.emplace_back(Trimmed(cookie.substr(0, cookie.find_first_of("=;"))));
  }
  return n;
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

HttpError ErrorOf(CURLcode code, const Sink& sink, long status) {
  switch (code) {
    case CURLE_OK: return HttpError::kNone;
    case CURLE_URL_MALFORMAT: return HttpError::kBadUrl;
    // Also a redirect to a scheme not allowed, and a server's HTTP/0.9 reply, which only a made
    // connection can bring.
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (!sink.connected) return HttpError::kBadUrl;
      return status / 100 == 3 ? HttpError::kRedirect : HttpError::kTransfer;
    case CURLE_TOO_MANY_REDIRECTS: return HttpError::kRedirect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::kResolve;
    case CURLE_COULDNT_CONNECT: return HttpError::kConnect;
    case CURLE_OPERATION_TIMEDOUT: return sink.connected ? HttpError::kTimeout : HttpError::kConnect;
    case CURLE_WRITE_ERROR:
      if (sink.headTooLarge) return HttpError::kHeadersTooLarge;
      return sink.tooLarge ? HttpError::kBodyTooLarge : HttpError::kTransfer;
    default: return HttpError::kTransfer;
  }
}

}  // namespace

// One cookie of the jar as libcurl lists it: a Netscape cookie-file line, "domain, subdomains,
// path, secure, expires, name, value" separated by tabs, the domain marked "#HttpOnly_" for
// cookies scripts may not see. Outside the anonymous namespace, as HttpClient::Share holds them.
struct JarCookie {
  std::string key;  // domain, path and name: what a newer cookie of the same key replaces
  std::string line;
};

namespace {

std::optional<JarCookie> ParseJarLine(std::string_view line, std::time_t now) {
  std::array<std::string_view, 6> fields;
  std::size_t at = 0;
  for (auto& field : fields) {
    const std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) return std::nullopt;
    field = line.substr(at, tab - at);
    at = tab + 1;
  }
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  std::string_view domain = fields[0];
  if (domain.substr(0, kHttpOnly.size()) == kHttpOnly) domain.remove_prefix(kHttpOnly.size());
  // 0 is a cookie for this session; one whose time has passed is gone, whatever the list says.
  const long long expires = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
  if (expires != 0 && expires <= now) return std::nullopt;
  JarCookie cookie;
  cookie.key.append(domain).append("\t").append(fields[2]).append("\t").append(fields[5]);
  cookie.line = line;
  return cookie;
}

// The same cookie with a time long past: added to the jar, it replaces the cookie, which is then
// neither sent nor listed.
std::string Expired(const std::string& line) {
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) at = line.find('\t', at) + 1;
  const std::size_t end = line.find('\t', at);
  return line.substr(0, at) + "1" + line.substr(end);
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
    case HttpError::kHeadersTooLarge: return "reply head too large";
    case HttpError::kRedirect: return "redirect not followed";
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
// asks for when transfers of several threads touch them, and the cookies' order of age.
struct HttpClient::Share {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  // A handle that never transfers, through which the jar is read and trimmed: libcurl refuses
  // cookies on a transfer's own handle once its reply has set 50.
  CURL* jar = nullptr;
  std::mutex ageMutex;
  // The jar's cookies as last seen, oldest first.
  std::vector<JarCookie> byAge;

  Share() {
    handle = curl_share_init();
    if (!handle) return;
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    jar = curl_easy_init();
    if (jar) curl_easy_setopt(jar, CURLOPT_SHARE, handle);
  }
  ~Share() {
    if (jar) curl_easy_cleanup(jar);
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
  if (!transfer->easy || !transfer->multi || !share_->handle || !share_->jar) return nullptr;
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // several threads: no SIGALRM time-outs
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, with no file
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WriteHeader);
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
  Sink sink{.body = &result.body, .cap = limits.maxBodyBytes, .cookiesSet = {}};
  transfer->error[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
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
    result.error = ErrorOf(code, sink, status);
    if (sink.headTooLarge) {
      result.detail = "a reply head passed " + std::to_string(kMaxHeaderBytes) + " bytes";
    } else if (code != CURLE_OK) {
      result.detail = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(code);
    }
  }
  if (!sink.cookiesSet.empty()) KeepNewestCookies(sink.cookiesSet);
  if (!multiFailed) ReturnTransfer(std::move(transfer));
  return result;
}

// libcurl keeps every cookie a peer sets. After a reply that set some, the jar is read and the
// cookies ordered by age: those it had before and that were not set again keep their order, then
// come the new and changed ones in the order the replies set them; beyond kMaxCookies the oldest
// are expired in the jar.
void HttpClient::KeepNewestCookies(const std::vector<std::string>& namesSet) {
  std::lock_guard lock(share_->ageMutex);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(share_->jar, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
  const std::time_t now = std::time(nullptr);
  std::vector<JarCookie> jar;
  for (const curl_slist* item = list; item; item = item->next) {
    if (auto cookie = ParseJarLine(item->data, now)) jar.push_back(std::move(*cookie));
  }
  curl_slist_free_all(list);

  // The place of a name among those just set, later is newer; -1 for a name not set.
  const auto setAt = [&](const JarCookie& cookie) {
    const std::string_view name = std::string_view(cookie.key).substr(cookie.key.rfind('\t') + 1);
    const auto found = std::find(namesSet.rbegin(), namesSet.rend(), name);
    return found == namesSet.rend() ? -1 : static_cast<int>(namesSet.rend() - found);
  };
  std::vector<JarCookie> byAge;
  for (const JarCookie& old : share_->byAge) {
    const auto current = std::find_if(jar.begin(), jar.end(), [&](const JarCookie& c) { return c.key == old.key; });
    if (current != jar.end() && current->line == old.line && setAt(*current) < 0) byAge.push_back(old);
  }
  std::vector<std::pair<int, JarCookie>> fresh;
  for (JarCookie& cookie : jar) {
    const bool kept = std::any_of(byAge.begin(), byAge.end(), [&](const JarCookie& c) { return c.key == cookie.key; });
    if (!kept) fresh.emplace_back(setAt(cookie), std::move(cookie));
  }
  std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, cookie] : fresh) byAge.push_back(std::move(cookie));

  if (byAge.size() > kMaxCookies) {
    const auto oldest = byAge.begin() + static_cast<std::ptrdiff_t>(byAge.size() - kMaxCookies);
    for (auto it = byAge.begin(); it != oldest; ++it) {
      curl_easy_setopt(share_->jar, CURLOPT_COOKIELIST, Expired(it->line).c_str());
    }
    byAge.erase(byAge.begin(), oldest);
  }
  share_->byAge = std::move(byAge);
}

}  // namespace platform
