// The page's WebSocket: who may open it, what it carries, its commands, standby and its limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <type_traits>

#include "imaging/frame_decoder.h"
#include "imaging/frame_limits.h"
#include "link/wire_codec.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"
#include "tests/web/endpoint_fixture.h"

namespace {

using nlohmann::json;
using webtest::EndpointTest;
using webtest::kPassword;
using webtest::Message;
using webtest::Reply;
using webtest::ViewerClient;

wire::BufferSource SourceOf(const std::string& bytes) {
  return wire::BufferSource({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The next binary message as a record: a following frame's (wire::FrameRecord) or a reference
// frame's (wire::ReferenceRecord); false when none comes or it does not read whole.
template <typename Record>
bool ReadRecord(ViewerClient& viewer, bool multiCamera, Record& record) {
  while (std::optional<Message> message = viewer.Read()) {
    if (message->text) continue;
    wire::BufferSource source = SourceOf(message->bytes);
    bool read = false;
    if constexpr (std::is_same_v<Record, wire::FrameRecord>) {
      read = wire::ReadFrameRecord(source, multiCamera, record);
    } else {
      read = wire::ReadReferenceRecord(source, multiCamera, record);
    }
    return read && source.Remaining() == 0;
  }
  return false;
}

// The next text message that holds `key`, skipping records and other texts.
json ReadWith(ViewerClient& viewer, const char* key) {
  while (std::optional<std::string> text = viewer.ReadText()) {
    json message = json::parse(*text);
    if (message.contains(key)) return message;
  }
  return {};
}

class Upgrade : public EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    source.AddUniformCamera("Hall", 100);
    source.AddUniformCamera("Yard", 200);
    Start();
  }
};

// The upgrade wants the session cookie and the page's own Origin.
TEST_F(Upgrade, WantsTheCookieAndTheOwnOrigin) {
  const std::string cookie = client->LogIn(kPassword);
  struct Case {
    const char* name;
    std::string cookie;
    std::string origin;
    int status;
  };
  const Case cases[] = {
      {"NoCookie", "", client->Origin(), 401},
      {"WrongCookie", std::string(64, 'a'), client->Origin(), 401},
      {"ForeignOrigin", cookie, "https://evil.example", 403},
      {"PlainHttpOrigin", cookie, "http://127.0.0.1:" + std::to_string(endpoint->Port()), 403},
      {"NoOrigin", cookie, "", 403},
  };
  for (const Case& c : cases) {
    ViewerClient viewer;
    Reply refused;
    EXPECT_FALSE(viewer.Connect(*client, c.cookie, c.origin, &refused)) << c.name;
    EXPECT_EQ(refused.status, c.status) << c.name;
  }
  ViewerClient viewer;
  ASSERT_TRUE(viewer.Connect(*client, cookie, client->Origin()));
  const json hello = json::parse(viewer.ReadText().value_or("{}"));
  EXPECT_EQ(hello["site"], "Test Site");
  EXPECT_EQ(hello["cameras"], json::parse(R"([{"index":0,"name":"Hall","recording":false},
                                               {"index":1,"name":"Yard","recording":false}])"));
  EXPECT_EQ(hello["sizes"], json::parse("[[176,144],[320,240],[352,288]]"));
}

// A 17th viewer gets a page that says why; when one goes, another may come.
TEST_F(Upgrade, SeventeenthViewerIsTurnedAway) {
  const std::string cookie = client->LogIn(kPassword);
  std::vector<std::unique_ptr<ViewerClient>> viewers;
  for (int i = 0; i < 16; ++i) {
    viewers.push_back(std::make_unique<ViewerClient>());
    ASSERT_TRUE(viewers.back()->Connect(*client, cookie, client->Origin())) << i;
  }
  ViewerClient seventeenth;
  Reply refused;
  EXPECT_FALSE(seventeenth.Connect(*client, cookie, client->Origin(), &refused));
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(refused.body.find("<h1>Too many viewers</h1>"), std::string::npos) << refused.body;
  // Pages and pictures are still served beside the viewers.
  EXPECT_EQ(client->Get("/style.css").status, 200);

  viewers.front()->Close();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return endpoint->ViewerCount() == 15; }));
  EXPECT_TRUE(seventeenth.Connect(*client, cookie, client->Origin()));
}

class Stream : public EndpointTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    EndpointTest::SetUp();
    source.AddCamera("Street", {1});
    source.AddCamera("Mirror", {200}, true);
  }
};

// The records are a phone's: a reference record with the stream header, then following frames
// numbered from 0, each decoded by the phone's decoder to the camera's picture.
TEST_F(Stream, RecordsDecodeToTheCamerasPicture) {
  Start();
  auto viewer = Viewer();
  ASSERT_TRUE(viewer->SendText(R"({"cmd":"stream","camera":1,"width":320,"height":240,"quality":80})"));
  EXPECT_EQ(ReadWith(*viewer, "selected")["selected"], 1);
  wire::ReferenceRecord reference;
  ASSERT_TRUE(ReadRecord(*viewer, false, reference));
  EXPECT_EQ(reference.camera, wire::kSingleCamera);
  EXPECT_EQ(reference.interval, 180000u);
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = 320;
  decoder->m_height = 240;
  decoder->m_byteCount = 320 * 240 * 3;
  const auto expected = source.Expected(1, 320, 240);
  const auto start = decoder->DecodeStartFrame(reference.body, reference.header);
  ASSERT_TRUE(start && expected);
  EXPECT_GE(testpictures::Psnr(*expected, *start), 30.0);
  for (std::uint16_t n = 0; n < 5; ++n) {
    wire::FrameRecord frame;
    ASSERT_TRUE(ReadRecord(*viewer, false, frame));
    EXPECT_EQ(frame.number, n);
    // A still camera has no new picture: the start frame's body goes again, a full frame.
    EXPECT_EQ(frame.kind, imaging::kFullFrame);
    const auto picture = decoder->DecodeNextFrame(frame.body, frame.kind);
    ASSERT_TRUE(picture);
    EXPECT_GE(testpictures::Psnr(*expected, *picture), 30.0);
    viewer->Acknowledge(n);
  }
  // Switching keeps the stream and its encoder: the frames that follow show the other camera.
  viewer->SendText(R"({"cmd":"prev"})");
  EXPECT_EQ(ReadWith(*viewer, "selected")["selected"], 0);
  const auto other = source.Expected(0, 320, 240);
  double psnr = 0;
  for (int i = 0; i < 20 && psnr < 25.0; ++i) {
    wire::FrameRecord frame;
    ASSERT_TRUE(ReadRecord(*viewer, false, frame));
    viewer->Acknowledge(frame.number);
    const auto picture = decoder->DecodeNextFrame(frame.body, frame.kind);
    ASSERT_TRUE(picture);
    psnr = testpictures::Psnr(*other, *picture);
  }
  EXPECT_GE(psnr, 25.0);
}

// Several cameras: one record per camera in index order, each with its camera byte; only the
// last camera's record carries the interval; every record takes the next number.
TEST_F(Stream, GridSendsARecordPerCamera) {
  Start();
  auto viewer = Viewer();
  ASSERT_TRUE(viewer->SendText(R"({"cmd":"stream","cameras":[0,1],"width":176,"height":144})"));
  wire::ReferenceRecord first;
  wire::ReferenceRecord second;
  ASSERT_TRUE(ReadRecord(*viewer, true, first));
  ASSERT_TRUE(ReadRecord(*viewer, true, second));
  EXPECT_EQ(first.camera, 0);
  EXPECT_EQ(second.camera, 1);
  EXPECT_EQ(first.interval, 0u);
  EXPECT_EQ(second.interval, 180000u);
  for (std::uint16_t n = 0; n < 6; ++n) {
    wire::FrameRecord frame;
    ASSERT_TRUE(ReadRecord(*viewer, true, frame));
    EXPECT_EQ(frame.camera, n % 2);
    EXPECT_EQ(frame.number, n);
    EXPECT_EQ(frame.interval == 0, n % 2 == 0);
    viewer->Acknowledge(n);
  }
}

// The pace is the phone's: a page that asks for 10 frames a second gets 100 ms intervals; one
// whose acknowledgements fall more than 100 frames behind is cut off.
TEST_F(Stream, PacedByTheAcknowledgements) {
  source.minimumInterval_ = 1;
  Start();
  auto viewer = Viewer();
  ASSERT_TRUE(viewer->SendText(R"({"cmd":"stream","width":176,"height":144})"));
  wire::ReferenceRecord reference;
  ASSERT_TRUE(ReadRecord(*viewer, false, reference));
  bool paced = false;
  wire::FrameRecord frame;
  for (int i = 0; i < 40 && !paced; ++i) {
    ASSERT_TRUE(ReadRecord(*viewer, false, frame));
    viewer->Acknowledge(frame.number, 10);
    paced = frame.interval == 100 * 900;
  }
  EXPECT_TRUE(paced);

  // Back to the server's own pace, then an acknowledgement 100 frames behind the last received.
  viewer->Acknowledge(frame.number, 0);
  while (ReadRecord(*viewer, false, frame) && frame.number < 150) viewer->Acknowledge(frame.number, 0);
  ASSERT_GE(frame.number, 150);
  viewer->Acknowledge(static_cast<std::uint16_t>(frame.number - 100), 0);
  while (ReadRecord(*viewer, false, frame)) {
  }
  EXPECT_EQ(viewer->CloseReason(), "Over 100 frames went unacknowledged.");
}

class Commands : public Upgrade {};

// Each bad message gets an error that says why, and the viewer goes on with the next command.
TEST_F(Commands, EachBadOneGetsAnErrorAndTheViewerGoesOn) {
  auto viewer = Viewer();
  struct Case {
    bool text;
    std::string message;
    const char* error;
  };
  const Case cases[] = {
      {true, "not json", "A command is a JSON object."},
      {true, R"({"cmd":"fly"})", "Unknown command \"fly\"."},
      {true, R"({"cmd":"camera","camera":2})", "There is no camera 2."},
      {true, R"({"cmd":"record","camera":5})", "There is no camera 5."},
      {true, R"({"cmd":"wake"})", "The viewer is not in standby."},
      {true, R"({"cmd":"stream","width":400,"height":400})", "The frame codec cannot serve pictures of that size."},
      {false, std::string("\x02RA\x0A", 4), "Only frame acknowledgements go as binary messages."},
      {false, std::string("\x07" "F", 2), "A binary message holds one command token."},
      {false, std::string("\x01" "F\x0A\x00", 4), "A binary message holds one command token."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.text ? viewer->SendText(c.message) : viewer->SendBinary(c.message)) << c.message;
    EXPECT_EQ(ReadWith(*viewer, "error")["error"], c.error) << c.message;
  }
  viewer->SendText(R"({"cmd":"next"})");
  EXPECT_EQ(ReadWith(*viewer, "selected")["selected"], 1);
}

// Camera choice, next and previous go round the cameras; recording requests switch a camera's
// recording and answer with its state.
TEST_F(Commands, CamerasAndRecording) {
  auto viewer = Viewer();
  const std::pair<const char*, int> moves[] = {
      {R"({"cmd":"next"})", 1}, {R"({"cmd":"next"})", 0}, {R"({"cmd":"prev"})", 1}, {R"({"cmd":"camera","camera":0})", 0}};
  for (const auto& [command, selected] : moves) {
    viewer->SendText(command);
    EXPECT_EQ(ReadWith(*viewer, "selected")["selected"], selected) << command;
  }
  viewer->SendText(R"({"cmd":"record","camera":1})");
  EXPECT_EQ(ReadWith(*viewer, "recording"), json::parse(R"({"camera":1,"recording":true})"));
  EXPECT_TRUE(source.IsCameraRecording(1));
  viewer->SendText(R"({"cmd":"stream","camera":1,"width":176,"height":144})");
  wire::ReferenceRecord reference;
  ASSERT_TRUE(ReadRecord(*viewer, false, reference));
  EXPECT_EQ(reference.recording, 1);
  viewer->SendText(R"({"cmd":"stoprecord","camera":1})");
  EXPECT_EQ(ReadWith(*viewer, "recording"), json::parse(R"({"camera":1,"recording":false})"));
  EXPECT_FALSE(source.IsCameraRecording(1));
  wire::FrameRecord frame;
  for (int i = 0; i < 20 && ReadRecord(*viewer, false, frame) && frame.recording == 1; ++i) viewer->Acknowledge(frame.number);
  EXPECT_EQ(frame.recording, 0);
}

// Standby stops the frames and watches for motion; motion selects its camera and says which.
// The first check only renews the cameras' references. "wake" ends a standby without motion.
TEST_F(Commands, StandbyEndsWithMotion) {
  auto viewer = Viewer();
  viewer->SendText(R"({"cmd":"stream","width":176,"height":144})");
  viewer->SendText(R"({"cmd":"standby"})");
  EXPECT_EQ(ReadWith(*viewer, "standby")["standby"], true);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return source.MotionChecks() >= 3; }));
  source.ReportMotion(1);
  EXPECT_EQ(ReadWith(*viewer, "motion")["motion"], 1);
  viewer->SendText(R"({"cmd":"stream","width":176,"height":144})");
  EXPECT_EQ(ReadWith(*viewer, "selected")["selected"], 1);

  viewer->SendText(R"({"cmd":"standby"})");
  EXPECT_EQ(ReadWith(*viewer, "standby")["standby"], true);
  viewer->SendText(R"({"cmd":"wake"})");
  EXPECT_EQ(ReadWith(*viewer, "standby")["standby"], false);
}

// A changed password ends the viewers' sessions, and with them the viewers.
TEST_F(Commands, PasswordChangeEndsTheViewers) {
  auto viewer = Viewer();
  viewer->SendText(R"({"cmd":"stream","width":176,"height":144})");
  wire::ReferenceRecord reference;
  ASSERT_TRUE(ReadRecord(*viewer, false, reference));
  source.SetPassword("changed");
  wire::FrameRecord frame;
  while (ReadRecord(*viewer, false, frame)) viewer->Acknowledge(frame.number);
  EXPECT_EQ(viewer->CloseReason(), "The session has ended.");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return endpoint->ViewerCount() == 0; }));
}

class SendTimeout : public EndpointTest {};

// A page that reads nothing is cut off once a record has waited for the send time-out. Its new
// stream requests keep the lag at zero, so only the time-out can end it.
TEST_F(SendTimeout, EndsAViewerThatReadsNothing) {
  SKIP_WITHOUT_VTEST();
  for (int c = 0; c < 6; ++c) source.AddCamera("Camera " + std::to_string(c), {1 + 40 * c});
  Start(16, 300);
  const std::string cookie = client->LogIn(kPassword);
  ViewerClient viewer;
  ASSERT_TRUE(viewer.Connect(*client, cookie, client->Origin(), nullptr, 4096));
  const std::string request = R"({"cmd":"stream","cameras":[0,1,2,3,4,5],"width":352,"height":288,"quality":255,"step":1})";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return endpoint->ViewerCount() == 1; }));
  const bool ended = testsupport::WaitUntil(
      [&] {
        viewer.SendText(request);
        return endpoint->ViewerCount() == 0;
      },
      30000);
  EXPECT_TRUE(ended);
}

class Pictures : public EndpointTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    EndpointTest::SetUp();
    source.AddCamera("Street", {1});
    Start();
  }
};

std::string Basic(const std::string& userAndPassword) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < userAndPassword.size(); i += 3) {
    unsigned bits = static_cast<unsigned char>(userAndPassword[i]) << 16;
    if (i + 1 < userAndPassword.size()) bits |= static_cast<unsigned char>(userAndPassword[i + 1]) << 8;
    if (i + 2 < userAndPassword.size()) bits |= static_cast<unsigned char>(userAndPassword[i + 2]);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += i + 1 < userAndPassword.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < userAndPassword.size() ? kAlphabet[bits & 63] : '=';
  }
  return "Basic " + out;
}

// A snapshot with Basic authentication or the cookie, at the size and quality asked for;
// anything else is refused with a reason.
TEST_F(Pictures, SnapshotTakesBasicOrTheCookie) {
  const Reply none = client->Get("/snapshot.jpg?camera=0");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.Header("www-authenticate").rfind("Basic realm=\"Orvelo Server\"", 0), 0u);

  const Reply basic = client->Get("/snapshot.jpg?camera=0&size=320x240&quality=90",
                                  {{"Authorization", Basic(std::string("vlc:") + kPassword)}});
  ASSERT_EQ(basic.status, 200);
  EXPECT_EQ(basic.Header("content-type"), "image/jpeg");
  EXPECT_EQ(basic.Header("cache-control"), "no-store");
  const auto picture = imaging::DecodeJpeg(
      {reinterpret_cast<const std::uint8_t*>(basic.body.data()), basic.body.size()});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 320);
  EXPECT_EQ(picture->Height(), 240);
  EXPECT_GE(testpictures::Psnr(*source.Expected(0, 320, 240), *picture), 30.0);

  const std::string cookie = client->LogIn(kPassword);
  const Reply own = client->Get("/snapshot.jpg", {{"Cookie", "orvelo_session=" + cookie}});
  ASSERT_EQ(own.status, 200);
  const auto full = imaging::DecodeJpeg({reinterpret_cast<const std::uint8_t*>(own.body.data()), own.body.size()});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Width(), 768);

  const std::pair<const char*, int> refused[] = {
      {"/snapshot.jpg?camera=1", 404}, {"/snapshot.jpg?camera=x", 400}, {"/snapshot.jpg?size=320", 400},
      {"/snapshot.jpg?size=0x10", 400}, {"/snapshot.jpg?quality=101", 400}, {"/mjpeg?camera=4", 404}};
  for (const auto& [target, status] : refused) {
    EXPECT_EQ(client->Get(target, {{"Cookie", "orvelo_session=" + cookie}}).status, status) << target;
  }
  for (int i = 0; i < 5; ++i) client->Get("/snapshot.jpg", {{"Authorization", Basic("u:wrong")}});
  EXPECT_EQ(client->Get("/snapshot.jpg", {{"Authorization", Basic(std::string("u:") + kPassword)}}).status, 429);
}

// The MJPEG stream: multipart JPEGs of the size asked for, a new part for each new picture of
// the camera and none while it shows the same; it counts as a viewer while it runs.
TEST_F(Pictures, MjpegSendsEachNewPicture) {
  webtest::StreamReader stream;
  ASSERT_TRUE(stream.Open(*client, "/mjpeg?camera=0&size=176x144&quality=70",
                          {{"Authorization", Basic(std::string("u:") + kPassword)}}));
  ASSERT_TRUE(stream.ReadUntil("\r\n\r\n"));
  const std::string& text = stream.Received();
  EXPECT_EQ(text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(text.find("Content-Type: multipart/x-mixed-replace; boundary=orveloframe\r\n"), std::string::npos);
  EXPECT_NE(text.find("Cache-Control: no-store\r\n"), std::string::npos);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return endpoint->ViewerCount() == 1; }));

  // One part: its header, then exactly Content-Length bytes of JPEG.
  const auto part = [&](std::size_t from) -> std::pair<std::size_t, std::unique_ptr<imaging::Picture>> {
    const std::string head = "--orveloframe\r\nContent-Type: image/jpeg\r\nContent-Length: ";
    if (!stream.ReadUntil(head, from)) return {0, nullptr};
    const std::size_t at = stream.Received().find(head, from);
    if (!stream.ReadUntil("\r\n\r\n", at)) return {0, nullptr};
    const std::size_t length = std::stoul(stream.Received().substr(at + head.size()));
    const std::size_t body = stream.Received().find("\r\n\r\n", at) + 4;
    if (!stream.ReadAtLeast(body + length + 2)) return {0, nullptr};
    const std::string& all = stream.Received();
    return {body + length + 2, imaging::DecodeJpeg({reinterpret_cast<const std::uint8_t*>(all.data()) + body, length})};
  };
  auto [end, first] = part(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Width(), 176);
  EXPECT_EQ(first->Height(), 144);
  EXPECT_GE(testpictures::Psnr(*source.Expected(0, 176, 144), *first), 30.0);
  // The camera shows the same picture: the stream looks for a new one and sends nothing, until
  // the camera has it.
  const int takes = source.Takes();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return source.Takes() >= takes + 5; }));
  EXPECT_EQ(stream.Received().size(), end);
  source.Advance(0);
  const auto next = part(end);
  ASSERT_TRUE(next.second);
  EXPECT_EQ(next.second->Width(), 176);
}

}  // namespace
