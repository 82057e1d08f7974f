// The endpoint's pages and log-in over real HTTPS on loopback.
#include <gtest/gtest.h>

#include "tests/support/wait_until.h"
#include "tests/web/endpoint_fixture.h"

namespace {

using webtest::EndpointTest;
using webtest::kPassword;
using webtest::Reply;

void ExpectSecurityHeaders(const Reply& reply, const char* what) {
  EXPECT_EQ(reply.Header("content-security-policy").rfind("default-src 'self'", 0), 0u) << what;
  EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff") << what;
  EXPECT_EQ(reply.Header("referrer-policy"), "no-referrer") << what;
}

class Pages : public EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    source.AddUniformCamera("Hall", 100);
    Start();
  }
};

// Without a session every page gets 401 and the log-in form, every other file 401; what the
// log-in page itself needs, and the authority's certificate, come without one. Every answer
// carries the security headers; only the page's files may be kept by the browser.
TEST_F(Pages, WithoutASessionOnlyTheLogInIsServed) {
  struct Case {
    const char* target;
    int status;
    const char* contentType;  // how the answer begins; nullptr: not checked
    const char* cache;
  };
  const Case cases[] = {
      {"/", 401, "text/html", "no-store"},
      {"/index.html", 401, "text/html", "no-store"},
      {"/app.js", 401, "text/plain", "no-store"},
      {"/snapshot.jpg", 401, "text/plain", "no-store"},
      {"/style.css", 200, "text/css", "no-cache"},
      {"/manifest.webmanifest", 200, "application/manifest+json", "no-cache"},
      {"/icon-192.png", 200, "image/png", "no-cache"},
      {"/ca.crt", 200, "application/x-x509-ca-cert", "no-store"},
      {"/login.html", 404, "text/plain", "no-store"},
      {"/nothing", 404, "text/plain", "no-store"},
  };
  for (const Case& c : cases) {
    const Reply reply = client->Get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.Header("content-type").rfind(c.contentType, 0), 0u) << c.target << ": " << reply.Header("content-type");
    EXPECT_EQ(reply.Header("cache-control"), c.cache) << c.target;
    ExpectSecurityHeaders(reply, c.target);
  }
  EXPECT_NE(client->Get("/").body.find("<form method=\"post\" action=\"/login\">"), std::string::npos);
  EXPECT_EQ(client->Get("/ca.crt").body, endpoint->Identity().caPem);
  EXPECT_EQ(client->Post("/", "x").status, 405);
}

// A wrong password is refused; the fifth in a row locks the address out for 30 s, in which even
// the right password is not looked at; then the right one opens a session whose cookie only
// this site's HTTPS requests carry and no script can read.
TEST_F(Pages, WrongPasswordsAreRefusedAndSlowed) {
  for (int i = 1; i <= 4; ++i) {
    const Reply reply = client->Post("/login", "password=wrong");
    EXPECT_EQ(reply.status, 401) << i;
    EXPECT_NE(reply.body.find("Wrong password."), std::string::npos) << i;
    EXPECT_TRUE(reply.Header("set-cookie").empty());
  }
  const Reply fifth = client->Post("/login", "password=wrong");
  EXPECT_EQ(fifth.status, 429);
  EXPECT_NE(fifth.body.find("Try again in 30 seconds."), std::string::npos);
  EXPECT_TRUE(client->LogIn(kPassword).empty());
  clock.AdvanceMs(29'000);
  const Reply still = client->Post("/login", "password=s3cret+pass");
  EXPECT_EQ(still.status, 429);
  EXPECT_NE(still.body.find("Try again in 1 second."), std::string::npos);
  clock.AdvanceMs(1'000);

  const Reply right = client->Post("/login", "password=s3cret+pass");
  ASSERT_EQ(right.status, 303);
  EXPECT_EQ(right.Header("location"), "/");
  const std::string cookie = right.Header("set-cookie");
  for (const char* attribute : {"; Path=/", "; Max-Age=2592000", "; HttpOnly", "; Secure", "; SameSite=Strict"}) {
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute << " in " << cookie;
  }
  const std::string value = cookie.substr(15, cookie.find(';') - 15);
  EXPECT_EQ(value.size(), 64u);
  const Reply page = client->Get("/", {{"Cookie", "orvelo_session=" + value}});
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<script type=\"module\""), std::string::npos);
  EXPECT_EQ(client->Get("/app.js", {{"Cookie", "orvelo_session=" + value}}).status, 200);
}

// The password appears in no trace line, right or wrong.
TEST_F(Pages, PasswordsAreNeverTraced) {
  ::testing::internal::CaptureStderr();
  client->LogIn("wrong guess");
  client->LogIn(kPassword);
  client->Get("/snapshot.jpg", {{"Authorization", "Basic dTp3cm9uZyBndWVzcw=="}});  // u:wrong guess
  const std::string traced = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(traced.find("wrong guess"), std::string::npos) << traced;
  EXPECT_EQ(traced.find(kPassword), std::string::npos) << traced;
}

// Logging out ends the session; a changed server password ends every session.
TEST_F(Pages, SessionsEndWithLogOutAndWithAPasswordChange) {
  const std::string a = client->LogIn(kPassword);
  const std::string b = client->LogIn(kPassword);
  const std::string c = client->LogIn(kPassword);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  const auto get = [&](const std::string& cookie) { return client->Get("/app.js", {{"Cookie", "orvelo_session=" + cookie}}).status; };
  const Reply out = client->Post("/logout", "", {{"Cookie", "orvelo_session=" + a}});
  EXPECT_EQ(out.status, 303);
  EXPECT_NE(out.Header("set-cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(get(a), 401);
  EXPECT_EQ(get(b), 200);
  endpoint->PasswordChanged();
  EXPECT_EQ(get(b), 401);
  const std::string d = client->LogIn(kPassword);
  source.SetPassword("another");
  EXPECT_EQ(get(d), 401);
  EXPECT_TRUE(client->LogIn(kPassword).empty());
  EXPECT_FALSE(client->LogIn("another").empty());
}

// A password that cannot be read lets nobody in.
TEST_F(Pages, UnreadablePasswordLetsNobodyIn) {
  const std::string before = client->LogIn(kPassword);
  source.SetPassword(std::nullopt);
  const Reply reply = client->Post("/login", "password=");
  EXPECT_EQ(reply.status, 503);
  EXPECT_NE(reply.body.find("The server password cannot be read."), std::string::npos);
  EXPECT_EQ(client->Get("/", {{"Cookie", "orvelo_session=" + before}}).status, 401);
}

// A session survives a restart of the server.
TEST_F(Pages, SessionOutlivesARestart) {
  const std::string cookie = client->LogIn(kPassword);
  endpoint->Stop();
  Start();
  EXPECT_EQ(client->Get("/", {{"Cookie", "orvelo_session=" + cookie}}).status, 200);
}

}  // namespace
