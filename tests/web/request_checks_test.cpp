#include "web/request_checks.h"

#include <gtest/gtest.h>

#include "web/secrets.h"

namespace {

using Maybe = std::optional<std::string>;

struct ValueCase {
  const char* input;
  Maybe expected;
};

TEST(RequestChecks, CookieValue) {
  const ValueCase cases[] = {
      {"orvelo_session=abc", "abc"},
      {"a=1; orvelo_session=abc; b=2", "abc"},
      {"a=1;orvelo_session=abc", "abc"},
      {"  orvelo_session = \"abc\" ", "abc"},
      {"orvelo_session=", ""},
      {"xorvelo_session=abc", std::nullopt},
      {"orvelo_sessionx=abc", std::nullopt},
      {"orvelo_session", std::nullopt},
      {"", std::nullopt},
      {"a=orvelo_session=abc", std::nullopt},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(web::CookieValue(c.input, "orvelo_session"), c.expected) << c.input;
}

TEST(RequestChecks, BasicPassword) {
  const ValueCase cases[] = {
      {"Basic dXNlcjpzZWNyZXQ=", "secret"},             // user:secret
      {"basic dXNlcjpzZWNyZXQ=", "secret"},             // the scheme in any case
      {"Basic OnNlY3JldA==", "secret"},                 // :secret, no user name
      {"Basic dTpwOnE=", "p:q"},                        // u:p:q, a colon in the password
      {"Basic dTo=", ""},                               // u:, an empty password
      {"Basic c2VjcmV0", std::nullopt},                 // "secret": no colon
      {"Basic dXNlcjpzZWNyZXQ", std::nullopt},          // not a whole number of groups
      {"Basic dXNl=jpz", std::nullopt},                 // padding inside
      {"Basic dXNlcjpz*WNyZXQ=", std::nullopt},         // not base64
      {"Bearer dXNlcjpzZWNyZXQ=", std::nullopt},
      {"Basic", std::nullopt},
      {"", std::nullopt},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(web::BasicPassword(c.input), c.expected) << c.input;
}

TEST(RequestChecks, FormField) {
  const ValueCase cases[] = {
      {"password=secret", "secret"},
      {"a=1&password=se%20cr+et&b=2", "se cr et"},
      {"password=%C3%A9t%c3%a9", "\xC3\xA9t\xC3\xA9"},
      {"password=", ""},
      {"password=100%", std::nullopt},
      {"password=%G1", std::nullopt},
      {"password=%4", std::nullopt},
      {"passwordx=secret", std::nullopt},
      {"", std::nullopt},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(web::FormField(c.input, "password"), c.expected) << c.input;
}

struct OriginCase {
  const char* origin;
  const char* host;
  bool own;
};

// The page's own origin only: the scheme, the host and the port the browser used, the host one
// of the certificate's names.
TEST(RequestChecks, OriginIsOwn) {
  const std::vector<std::string> names = {"camhost", "localhost", "127.0.0.1", "192.168.1.20"};
  const OriginCase cases[] = {
      {"https://127.0.0.1:8443", "127.0.0.1:8443", true},
      {"https://CamHost:8443", "camhost:8443", true},
      {"https://192.168.1.20:8443", "192.168.1.20:8443", true},
      {"https://localhost", "localhost", true},
      {"http://127.0.0.1:8443", "127.0.0.1:8443", false},           // not TLS
      {"https://127.0.0.1:9000", "127.0.0.1:8443", false},          // another port
      {"https://evil.example", "127.0.0.1:8443", false},            // another site
      {"https://evil.example:8443", "evil.example:8443", false},    // a name not ours (rebinding)
      {"https://127.0.0.1:8443.evil.example", "127.0.0.1:8443", false},
      {"null", "127.0.0.1:8443", false},
      {"", "127.0.0.1:8443", false},
      {"https://", "", false},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(web::OriginIsOwn(c.origin, c.host, names), c.own) << c.origin << " at " << c.host;
  }
}

TEST(RequestChecks, QueryValueAndPath) {
  EXPECT_EQ(web::QueryValue("/mjpeg?camera=1&size=320x240", "size"), Maybe("320x240"));
  EXPECT_EQ(web::QueryValue("/mjpeg?camera=1", "size"), std::nullopt);
  EXPECT_EQ(web::QueryValue("/mjpeg", "camera"), std::nullopt);
  EXPECT_EQ(web::TargetPath("/mjpeg?camera=1"), "/mjpeg");
  EXPECT_EQ(web::TargetPath("/"), "/");
  EXPECT_EQ(web::HostName("[::1]:8443"), "::1");
  EXPECT_EQ(web::HostName("cam:8443"), "cam");
}

TEST(RequestChecks, SecretsEqualComparesWholeTexts) {
  EXPECT_TRUE(web::SecretsEqual("secret", "secret"));
  EXPECT_TRUE(web::SecretsEqual("", ""));
  EXPECT_FALSE(web::SecretsEqual("secret", "Secret"));
  EXPECT_FALSE(web::SecretsEqual("secret", "secret "));
  EXPECT_FALSE(web::SecretsEqual("secret", ""));
  EXPECT_FALSE(web::SecretsEqual(std::string("a\0b", 3), "a"));
}

}  // namespace
