#include <gtest/gtest.h>

#include <string>

#include "tests/tools/relay/running_relay.h"
#include "tools/relay/config_server.h"

namespace {

using relaytest::RunningRelay;
using testsupport::LoopbackClient;

const std::string kLine = "10.0.0.1|10.0.0.2#7800:7801:Orvelo Router;";

TEST(ConfigurationLine, NamesBothAddressesAndTheServerPorts) {
  EXPECT_EQ(ConfigurationLine(0x0A000001, 0x0A000002, 7800, 7801), kLine);
  EXPECT_EQ(ConfigurationLine(0xC0A80001, 0xC0A80001, 0, 65535),
            "192.168.0.1|192.168.0.1#0:65535:Orvelo Router;");
}

class ServedConfiguration : public ::testing::Test {
 protected:
  ServedConfiguration() : relay(Options()) {}
  static RelayOptions Options() {
    RelayOptions options;
    options.serveConfiguration = true;
    options.primary = 0x7F000001;
    options.secondary = 0x7F000002;
    return options;
  }
  void SetUp() override { ASSERT_EQ(relay.Start(), ""); }

  // Sends `request` and reads everything until the relay closes.
  std::string Exchange(const std::string& request) {
    LoopbackClient client;
    if (!client.Connect(relay.ports.config) || !client.SendRaw(request)) return "";
    std::string response;
    while (std::optional<std::string> byte = client.ReadExactly(1)) response += *byte;
    return response;
  }

  RunningRelay relay;
};

TEST_F(ServedConfiguration, AnswersTheConfigurationPathOnly) {
  const struct Case {
    std::string head;
    int status;
    bool body;
  } cases[] = {
      {"GET /qrv/config/relay/std_45.html HTTP/1.0\r\n\r\n", 200, true},
      {"GET /qrv/config/relay/std_45.html HTTP/1.1\r\nHost: relay\r\nUser-Agent: x\r\n\r\n", 200, true},
      {"GET /qrv/config/relay/std_45.html?now=1 HTTP/1.0\r\n\r\n", 200, true},
      {"GET http://relay:8080/qrv/config/relay/std_45.html HTTP/1.1\r\n\r\n", 200, true},
      {"HEAD /qrv/config/relay/std_45.html HTTP/1.0\r\n\r\n", 200, false},
      {"GET /qrv/config/relay/std_45.htm HTTP/1.0\r\n\r\n", 404, true},
      {"GET /qrv/config/relay/std_45.html/ HTTP/1.0\r\n\r\n", 404, true},
      {"GET /qrv/config/relay/std_45Xhtml HTTP/1.0\r\n\r\n", 404, true},
      {"GET / HTTP/1.0\r\n\r\n", 404, true},
      {"GET http://relay HTTP/1.0\r\n\r\n", 404, true},
      {"POST /qrv/config/relay/std_45.html HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405, true},
      {"DELETE /qrv/config/relay/std_45.html HTTP/1.1\r\n\r\n", 405, true},
      // Methods are case-sensitive, and lines end in CR LF.
      {"get /qrv/config/relay/std_45.html HTTP/1.0\r\n\r\n", 400, true},
      {"GET /qrv/config/relay/std_45.html HTTP/1.0\n\n", 400, true},
      {"GET /qrv/config/relay/std_45.html\r\n\r\n", 400, true},
      {"GET /qrv/config/relay/std_45.html HTTP/2.0\r\n\r\n", 400, true},
      {"GET /qrv/config/relay/std_45.html HTTP/1.10\r\n\r\n", 400, true},
      {"GET  /qrv/config/relay/std_45.html HTTP/1.0\r\n\r\n", 200, true},  // the library is lenient here
      {"\r\n\r\n", 400, true},
      {std::string("GET /qrv\0 HTTP/1.0\r\n\r\n", 22), 400, true},
  };
  const std::string line = "127.0.0.1|127.0.0.2#" + std::to_string(relay.ports.serverStream) + ":" +
                           std::to_string(relay.ports.serverCommand) + ":Orvelo Router;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string response = Exchange(c.head);
    const std::string statusLine = "HTTP/1.1 " + std::to_string(c.status) + " ";
    EXPECT_EQ(response.substr(0, statusLine.size()), statusLine);
    const std::size_t headEnd = response.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    const std::string head = response.substr(0, headEnd + 2);
    const std::string body = response.substr(headEnd + 4);
    EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos);
    if (c.status == 200) {
      EXPECT_NE(head.find("Content-Length: " + std::to_string(line.size() + 2) + "\r\n"), std::string::npos);
      EXPECT_EQ(body, c.body ? line + "\r\n" : "");
    } else {
      EXPECT_EQ(body.substr(0, 3), std::to_string(c.status));
      EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(head.find("Allow: GET, HEAD\r\n") != std::string::npos, c.status == 405);
  }
}

TEST_F(ServedConfiguration, ServesTheLineWithThePortsItListensOn) {
  const std::string response = Exchange("GET /qrv/config/relay/std_45.html HTTP/1.0\r\nHost: x\r\n\r\n");
  ASSERT_EQ(response.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  const std::string body = response.substr(response.find("\r\n\r\n") + 4);
  const std::string line = "127.0.0.1|127.0.0.2#" + std::to_string(relay.ports.serverStream) + ":" +
                           std::to_string(relay.ports.serverCommand) + ":Orvelo Router;";
  EXPECT_EQ(body, line + "\r\n");
  EXPECT_TRUE(relay.WaitForEvents("config GET /qrv/config/relay/std_45.html 200 from 127.0.0.1:"));
}

TEST_F(ServedConfiguration, RefusesAnOversizedRequestHead) {
  const std::string response = Exchange("GET /" + std::string(8292, 'a') + " HTTP/1.0\r\n\r\n");
  EXPECT_EQ(response.substr(0, 13), "HTTP/1.1 414 ");
}

TEST_F(ServedConfiguration, AnswersARequestThatArrivesInPieces) {
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(relay.ports.config));
  for (const char* piece : {"GE", "T /qrv/config/relay/std_45.html HT", "TP/1.0\r", "\n", "\r\n"}) {
    ASSERT_TRUE(client.SendRaw(piece));
  }
  EXPECT_EQ(client.ReadExactly(17), "HTTP/1.1 200 OK\r\n");
  EXPECT_TRUE(client.WaitForClose());
}

}  // namespace
