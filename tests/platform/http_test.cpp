#include "platform/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"
#include "tests/platform/loopback_http_server.h"
#include "tests/support/wait_until.h"

namespace {

using platform::HttpClient;
using platform::HttpError;
using platform::HttpLimits;
using platform::HttpResult;
using testsupport::LoopbackHttpServer;

constexpr HttpLimits kShort{.connectTimeoutMs = 2000, .totalTimeoutMs = 5000, .maxBodyBytes = 4096};

// A loopback socket that listens but never accepts: connections complete in the kernel and then
// hear nothing.
struct SilentListener {
  platform::SocketSlot slot{platform::CreateTcpSocket()};
  std::uint16_t port = 0;
  explicit SilentListener(int backlog = 16) {
    platform::Bind(slot.Handle(), platform::kLoopbackAddress, 0);
    platform::Listen(slot.Handle(), backlog);
    port = platform::LocalPort(slot.Handle());
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

// A port nothing listens on: bound once by us, then given back.
std::uint16_t ClosedPort() {
  platform::SocketSlot slot(platform::CreateTcpSocket());
  platform::Bind(slot.Handle(), platform::kLoopbackAddress, 0);
  return platform::LocalPort(slot.Handle());
}

void Routes(httplib::Server& s) {
  s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("oops", "text/plain");
  });
  s.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc123; Path=/");
    res.set_content("welcome", "text/plain");
  });
  s.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
  });
  s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t, httplib::DataSink& sink) {
                                       const std::string block(1024, 'e');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  // A chain of redirects: /hop/N sends to /hop/N-1, /hop/0 answers.
  s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    if (left == 0) return res.set_content("arrived", "text/plain");
    res.set_redirect("/hop/" + std::to_string(left - 1));
  });
  s.Get(R"(/slowhop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int left = std::stoi(req.matches[1]);
    if (left == 0) return res.set_content("arrived", "text/plain");
    res.set_redirect("/slowhop/" + std::to_string(left - 1));
  });
  s.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.get_param_value("url"));
  });
  s.Get("/login-redirect", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc123; Path=/");
    res.set_redirect("/cookie");
  });
  // A reply head of about N bytes: the filler in headers of at most 1000 bytes each.
  const auto filler = [](httplib::Response& res, std::size_t bytes) {
    for (int i = 0; bytes > 0; ++i) {
      const std::size_t size = std::min<std::size_t>(bytes, 1000);
      res.set_header("X-Filler-" + std::to_string(i), std::string(size, 'f'));
      bytes -= size;
    }
  };
  s.Get(R"(/head/(\d+))", [filler](const httplib::Request& req, httplib::Response& res) {
    filler(res, std::stoul(req.matches[1]));
    res.set_content("ok", "text/plain");
  });
  s.Get(R"(/head-redirect/(\d+))", [filler](const httplib::Request& req, httplib::Response& res) {
    filler(res, std::stoul(req.matches[1]));
    res.set_redirect("/ok");
  });
  // N cookies named PREFIX0 ... PREFIXN-1 in one reply.
  s.Get(R"(/cookies/(\d+)/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    const int count = std::stoi(req.matches[1]);
    for (int i = 0; i < count; ++i) {
      res.set_header("Set-Cookie", req.matches[2].str() + std::to_string(i) + "=v; Path=/");
    }
    res.set_content("set", "text/plain");
  });
  s.Get(R"(/set/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", req.matches[1].str() + "=again; Path=/");
    res.set_content("set", "text/plain");
  });
  s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write("d", 1);
    });
  });
}

TEST(HttpClient, GivesTheStatusAndBodyOfEveryReply) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/ok", 200, "hello"},
      {"/broken", 500, "oops"},
      {"/nowhere", 404, ""},
      {"/agent", 200, "orvelo-test"},
  };
  for (const Case& c : cases) {
    const HttpResult r = client.Get(server.Url(c.path), kShort);
    EXPECT_EQ(r.error, HttpError::kNone) << c.path << ": " << r.detail;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST(HttpClient, SendsTheCookiesOfItsOwnRepliesOnly) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  HttpClient other("orvelo-test");
  EXPECT_EQ(client.Get(server.Url("/cookie"), kShort).body, "");
  ASSERT_EQ(client.Get(server.Url("/login"), kShort).status, 200);
  EXPECT_EQ(client.Get(server.Url("/cookie"), kShort).body, "session=abc123");
  EXPECT_EQ(other.Get(server.Url("/cookie"), kShort).body, "");
}

TEST(HttpClient, FollowsUpToFiveRedirectsToHttpAndHttpsOnly) {
  LoopbackHttpServer server(Routes);
  LoopbackHttpServer other(Routes);
  HttpClient client("orvelo-test");
  struct Case {
    std::string path;
    HttpError error;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/hop/1", HttpError::kNone, 200, "arrived"},
      {"/hop/5", HttpError::kNone, 200, "arrived"},
      {"/hop/6", HttpError::kRedirect, 302, ""},
      {"/to?url=" + other.Url("/ok"), HttpError::kNone, 200, "hello"},
      {"/to?url=ftp://127.0.0.1/file", HttpError::kRedirect, 302, ""},
      {"/to?url=file:///etc/passwd", HttpError::kRedirect, 302, ""},
      {"/to?url=gopher://127.0.0.1/", HttpError::kRedirect, 302, ""},
  };
  for (const Case& c : cases) {
    const HttpResult r = client.Get(server.Url(c.path), kShort);
    EXPECT_EQ(r.error, c.error) << c.path << ": " << r.detail;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST(HttpClient, ARedirectToHttpsIsFollowed) {
  // A plain TCP peer sees what the client sends after the redirect: a TLS handshake.
  platform::SocketSlot listening(platform::CreateTcpSocket());
  platform::Bind(listening.Handle(), platform::kLoopbackAddress, 0);
  platform::Listen(listening.Handle(), 4);
  const std::uint16_t port = platform::LocalPort(listening.Handle());
  unsigned char first = 0;
  std::thread peer([&] {
    platform::SocketSlot conn(platform::Accept(listening));
    platform::Receive(conn, &first, 1);
    conn.ShutdownAndClose();
  });
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  const HttpResult r = client.Get(server.Url("/to?url=https://127.0.0.1:" + std::to_string(port) + "/"), kShort);
  peer.join();
  EXPECT_EQ(first, 0x16) << "no TLS handshake record";
  EXPECT_FALSE(r.Ok());
}

TEST(HttpClient, CookiesGoAlongARedirect) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  const HttpResult r = client.Get(server.Url("/login-redirect"), kShort);
  EXPECT_EQ(r.error, HttpError::kNone) << r.detail;
  EXPECT_EQ(r.body, "session=abc123");
}

TEST(HttpClient, TheTotalBoundHoldsForAllRedirectsTogether) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  // Each hop takes 150 ms: one fits in 400 ms, five together do not.
  const HttpLimits bound{.connectTimeoutMs = 2000, .totalTimeoutMs = 400, .maxBodyBytes = 4096};
  EXPECT_EQ(client.Get(server.Url("/slowhop/0"), bound).error, HttpError::kNone);
  const HttpResult r = client.Get(server.Url("/slowhop/4"), bound);
  EXPECT_EQ(r.error, HttpError::kTimeout) << r.detail;
}

TEST(HttpClient, RefusesAReplyHeadAbove32KB) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  struct Case {
    const char* path;
    HttpError error;
    int status;
  };
  const Case cases[] = {
      {"/head/31000", HttpError::kNone, 200},
      {"/head/33000", HttpError::kHeadersTooLarge, 200},
      {"/head/1000000", HttpError::kHeadersTooLarge, 200},
      {"/head-redirect/31000", HttpError::kNone, 200},  // each reply's head counts alone
      {"/head-redirect/33000", HttpError::kHeadersTooLarge, 302},
  };
  for (const Case& c : cases) {
    const HttpResult r = client.Get(server.Url(c.path), kShort);
    EXPECT_EQ(r.error, c.error) << c.path << ": " << r.detail;
    EXPECT_EQ(r.status, c.status) << c.path;
  }
  EXPECT_EQ(client.Get(server.Url("/ok"), kShort).body, "hello");
}

// The names of the cookies a request sends.
std::set<std::string> SentCookies(HttpClient& client, const LoopbackHttpServer& server) {
  std::istringstream header(client.Get(server.Url("/cookie"), kShort).body);
  std::set<std::string> names;
  for (std::string pair; std::getline(header, pair, ';');) {
    pair.erase(0, pair.find_first_not_of(' '));
    names.insert(pair.substr(0, pair.find('=')));
  }
  return names;
}

std::set<std::string> Names(const std::string& prefix, int from, int to) {
  std::set<std::string> names;
  for (int i = from; i < to; ++i) names.insert(prefix + std::to_string(i));
  return names;
}

std::set<std::string> Joined(std::initializer_list<std::set<std::string>> parts) {
  std::set<std::string> all;
  for (const auto& part : parts) all.insert(part.begin(), part.end());
  return all;
}

TEST(HttpClient, KeepsTheNewestTwentyCookies) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  ASSERT_EQ(client.Get(server.Url("/cookies/50/a"), kShort).body, "set");
  EXPECT_EQ(SentCookies(client, server), Names("a", 30, 50));
  ASSERT_EQ(client.Get(server.Url("/cookies/5/b"), kShort).body, "set");
  EXPECT_EQ(SentCookies(client, server), Joined({Names("a", 35, 50), Names("b", 0, 5)}));
  // Set again, an old cookie is new: a36 is then the oldest and the next to go.
  ASSERT_EQ(client.Get(server.Url("/set/a35"), kShort).body, "set");
  ASSERT_EQ(client.Get(server.Url("/cookies/1/c"), kShort).body, "set");
  EXPECT_EQ(SentCookies(client, server), Joined({Names("a", 37, 50), Names("b", 0, 5), {"a35", "c0"}}));
  // A flood goes on: every reply's newest twenty replace the rest.
  for (const std::string prefix : {"d", "e", "f", "g"}) {
    ASSERT_EQ(client.Get(server.Url("/cookies/50/" + prefix), kShort).body, "set");
    EXPECT_EQ(SentCookies(client, server), Names(prefix, 30, 50)) << prefix;
  }
}

TEST(HttpClient, ALoginWithoutReadingItsBodyStillKeepsTheCookie) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  const HttpResult login = client.Get(server.Url("/login"), {.maxBodyBytes = 0});
  EXPECT_EQ(login.error, HttpError::kBodyTooLarge);
  EXPECT_TRUE(login.Answered());
  EXPECT_EQ(client.Get(server.Url("/cookie"), kShort).body, "session=abc123");
}

TEST(HttpClient, StopsReadingAtTheBodyCap) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  struct Case {
    const char* path;
    std::size_t cap;
    HttpError error;
    std::size_t kept;
  };
  const Case cases[] = {
      {"/bytes/4096", 4096, HttpError::kNone, 4096},
      {"/bytes/4097", 4096, HttpError::kBodyTooLarge, 4096},
      {"/bytes/200000", 131072, HttpError::kBodyTooLarge, 131072},
      {"/endless", 131072, HttpError::kBodyTooLarge, 131072},
      {"/bytes/0", 0, HttpError::kNone, 0},
      {"/bytes/1", 0, HttpError::kBodyTooLarge, 0},
  };
  for (const Case& c : cases) {
    const HttpResult r = client.Get(server.Url(c.path), {.maxBodyBytes = c.cap});
    EXPECT_EQ(r.error, c.error) << c.path << ": " << r.detail;
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body.size(), c.kept) << c.path;
  }
  // The client goes on working after a transfer it broke off.
  EXPECT_EQ(client.Get(server.Url("/ok"), kShort).body, "hello");
}

TEST(HttpClient, NamesEachKindOfFailure) {
  LoopbackHttpServer server(Routes);
  SilentListener silent;
  HttpClient client("orvelo-test");
  const HttpLimits quick{.connectTimeoutMs = 2000, .totalTimeoutMs = 300, .maxBodyBytes = 1 << 20};
  struct Case {
    std::string url;
    HttpError error;
    int status;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", HttpError::kConnect, 0},
      {"", HttpError::kBadUrl, 0},
      {"http://127.0.0.1:99999/", HttpError::kBadUrl, 0},
      {"ftp://127.0.0.1/file", HttpError::kBadUrl, 0},
      {"file:///etc/passwd", HttpError::kBadUrl, 0},
      {silent.Url(), HttpError::kTimeout, 0},            // connected, never answered
      {server.Url("/drip"), HttpError::kTimeout, 200},  // answered, never finished
  };
  for (const Case& c : cases) {
    const HttpResult r = client.Get(c.url, quick);
    EXPECT_EQ(r.error, c.error) << c.url << ": " << r.detail;
    EXPECT_EQ(r.status, c.status) << c.url;
    EXPECT_FALSE(r.Ok()) << c.url;
    EXPECT_FALSE(r.detail.empty()) << c.url;
  }
}

TEST(HttpClient, AReplyThatIsNotHttpIsATransferFailure) {
  platform::SocketSlot listening(platform::CreateTcpSocket());
  platform::Bind(listening.Handle(), platform::kLoopbackAddress, 0);
  platform::Listen(listening.Handle(), 4);
  const std::uint16_t port = platform::LocalPort(listening.Handle());
  std::thread peer([&] {
    platform::SocketSlot conn(platform::Accept(listening));
    char request[1024];
    platform::Receive(conn, request, sizeof request);
    const char garbage[] = "\x01\x02 not http at all\r\n\r\n";
    platform::Send(conn, garbage, sizeof garbage - 1);
    conn.ShutdownAndClose();
  });
  HttpClient client("orvelo-test");
  const HttpResult r = client.Get("http://127.0.0.1:" + std::to_string(port) + "/", kShort);
  peer.join();
  EXPECT_EQ(r.error, HttpError::kTransfer) << r.detail;
}

TEST(HttpClient, AConnectionThatIsNeverAcceptedFailsAtTheConnectBound) {
  // With a backlog of 0 and the queue taken by a connection nobody accepts, the kernel drops
  // further handshakes, so the next connect hangs until the client gives up.
  SilentListener full(0);
  std::vector<platform::SocketSlot> fillers(3);
  for (auto& f : fillers) {
    f.Adopt(platform::CreateTcpSocket());
    platform::Connect(f, platform::kLoopbackAddress, full.port, 200);
  }
  HttpClient client("orvelo-test");
  const HttpResult r =
      client.Get(full.Url(), {.connectTimeoutMs = 200, .totalTimeoutMs = 30000, .maxBodyBytes = 16});
  EXPECT_EQ(r.error, HttpError::kConnect) << r.detail;
}

TEST(HttpCancel, EndsARequestInFlightAndTheOnesAfterIt) {
  platform::SocketSlot listening(platform::CreateTcpSocket());
  platform::Bind(listening.Handle(), platform::kLoopbackAddress, 0);
  platform::Listen(listening.Handle(), 4);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(platform::LocalPort(listening.Handle())) + "/";
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  platform::HttpCancel cancel;
  std::atomic<bool> done{false};
  HttpResult result;
  std::thread requester([&] {
    result = client.Get(url, {.connectTimeoutMs = 60000, .totalTimeoutMs = 60000}, &cancel);
    done = true;
  });
  // Once accepted, the request is in flight and waits for a reply that never comes.
  platform::SocketSlot conn(platform::Accept(listening));
  cancel.Cancel();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return done.load(); }));
  requester.join();
  EXPECT_EQ(result.error, HttpError::kCancelled);

  EXPECT_EQ(client.Get(url, kShort, &cancel).error, HttpError::kCancelled);
  cancel.Reset();
  EXPECT_EQ(client.Get(server.Url("/ok"), kShort, &cancel).body, "hello");
}

TEST(HttpClient, ServesManyThreadsAtOnceWithOneCookieJar) {
  LoopbackHttpServer server(Routes);
  HttpClient client("orvelo-test");
  ASSERT_EQ(client.Get(server.Url("/login"), kShort).status, 200);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (client.Get(server.Url("/cookie"), kShort).body == "session=abc123") ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 6 * 20);
}

// Restores an environment variable at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(HttpClient, TakesTheProxyFromTheEnvironment) {
  std::mutex mutex;
  std::string seenTarget;
  LoopbackHttpServer proxy([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      const std::lock_guard lock(mutex);
      seenTarget = req.path;
      res.set_content("via proxy", "text/plain");
    });
  });
  const ScopedEnv proxyVar("http_proxy", proxy.Url("").c_str());
  const ScopedEnv noProxy("no_proxy", nullptr);
  const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
  HttpClient client("orvelo-test");
  // The camera's name is never looked up here: the proxy is asked for it.
  const HttpResult r = client.Get("http://camera.invalid:8080/snapshot.jpg?cam=1", kShort);
  EXPECT_EQ(r.error, HttpError::kNone) << r.detail;
  EXPECT_EQ(r.body, "via proxy");
  const std::lock_guard lock(mutex);
  EXPECT_EQ(seenTarget, "http://camera.invalid:8080/snapshot.jpg");
}

}  // namespace
