#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture/no_video_frame.h"
#include "capture/replay_capture_device.h"
#include "imaging/frame_decoder.h"
#include "link/phone_link.h"
#include "link/wire_codec.h"
#include "tests/imaging/test_pictures.h"
#include "tests/link/fake_phone_server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::LoopbackClient;
using testsupport::Token;
using testsupport::WaitUntil;

const std::string kPhone = "123456789012345";

// A camera whose every picture is one grey level, so pictures can be told apart after the codec.
std::unique_ptr<CCaptureDevice> GreyCamera(std::uint8_t level) {
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  pictures.push_back(testpictures::Uniform(64, 48, level));
  auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
  camera->Run(true);
  return camera;
}

// The codec's readers over a test client's connection.
class ClientSource final : public wire::Source {
 public:
  explicit ClientSource(LoopbackClient& client) : client_(client) {}
  bool Read(void* out, std::size_t count) override {
    const auto bytes = client_.ReadExactly(count);
    if (!bytes) return false;
    std::memcpy(out, bytes->data(), count);
    return true;
  }

 private:
  LoopbackClient& client_;
};

double MeanLevel(const imaging::Picture& picture) {
  double sum = 0;
  for (std::size_t i = 0; i < picture.ByteCount(); ++i) sum += picture.Bits()[i];
  return sum / static_cast<double>(picture.ByteCount());
}

// An authenticated phone on both channels of a direct-mode server with `cameras` grey cameras
// (levels 40, 120, 200, ...).
class StreamChannel : public ::testing::Test {
 protected:
  void Begin(int cameras) {
    for (int i = 0; i < cameras; ++i) {
      ASSERT_TRUE(server.cameras.AddCamera(GreyCamera(static_cast<std::uint8_t>(40 + 80 * i))));
    }
    server.Allow(0, kPhone);
    server.StartServer();
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(command, server.CommandPort(), Token("CMDRDY"));
    link = server.m_links[0];
  }

  void Open(LoopbackClient& client, std::uint16_t port, const std::string& greeting) {
    ASSERT_TRUE(client.Connect(port));
    ASSERT_TRUE(client.SendIdentification(kPhone));
    ASSERT_EQ(client.ReadExactly(greeting.size()), greeting);
    ASSERT_TRUE(client.SendToken(""));
    ASSERT_EQ(client.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  }

  // Width code, height code, threshold %, quality %, step, camera mask.
  void SendParams(std::uint8_t w, std::uint8_t h, std::uint8_t mask = 0, std::uint8_t step = 4) {
    const std::uint8_t params[6] = {w, h, 20, 80, step, mask};
    ASSERT_TRUE(stream.SendRaw(std::string(reinterpret_cast<const char*>(params), 6)));
  }

  wire::ReferenceRecord Reference(bool multi = false) {
    wire::ReferenceRecord record;
    ClientSource source(stream);
    EXPECT_TRUE(wire::ReadReferenceRecord(source, multi, record));
    return record;
  }

  wire::FrameRecord Frame(bool multi = false) {
    wire::FrameRecord record;
    ClientSource source(stream);
    EXPECT_TRUE(wire::ReadFrameRecord(source, multi, record));
    return record;
  }

  void Acknowledge(std::uint16_t number, std::uint32_t rate = 0) {
    char token[7] = {'F', static_cast<char>(number & 0xFF), static_cast<char>(number >> 8),
                     static_cast<char>(rate & 0xFF), static_cast<char>((rate >> 8) & 0xFF), 0, 0};
    ASSERT_TRUE(command.SendRaw("\x07" + std::string(token, 7) + "\x0A"));
  }

  std::unique_ptr<imaging::Picture> DecodeReference(FrameDecoder& decoder,
                                                    const wire::ReferenceRecord& record, int w, int h) {
    decoder.m_width = w;
    decoder.m_height = h;
    decoder.m_byteCount = w * h * 3;
    return decoder.DecodeStartFrame(record.body, record.header);
  }

  FakePhoneServer server;
  LoopbackClient stream;
  LoopbackClient command;
  std::shared_ptr<PhoneLink> link;
};

TEST_F(StreamChannel, AReferenceFrameCarriesTheStreamHeaderAndDecodes) {
  Begin(1);
  SendParams(40, 30);  // 320 x 240
  ASSERT_TRUE(stream.SendToken("KEEPAL"));
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  const auto record = Reference();
  EXPECT_EQ(record.recording, 0);
  EXPECT_EQ(record.interval, 180000u);
  ASSERT_GE(record.header.size(), 2u);
  EXPECT_EQ(record.header[record.header.size() - 2], 0xFF);  // ends with start of scan
  EXPECT_EQ(record.header.back(), 0xDA);
  auto decoder = std::make_unique<FrameDecoder>();
  const auto picture = DecodeReference(*decoder, record, 320, 240);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(MeanLevel(*picture), 40, 3);
  EXPECT_EQ(link->pace.frameInterval, 200u);
}

TEST_F(StreamChannel, WithoutCamerasThePhoneSeesNoVideo) {
  Begin(0);
  SendParams(176, 144);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  const auto picture = DecodeReference(*decoder, Reference(), 176, 144);
  ASSERT_TRUE(picture);
  EXPECT_GT(testpictures::Psnr(*NoVideoFrame(176, 144), *picture), 25.0);
}

TEST_F(StreamChannel, FramesAreNumberedFromEachReferenceFrame) {
  // The test answers the frame requests itself, so it knows which records are on their way.
  server.holdFrameRequests = true;
  Begin(1);
  SendParams(22, 18);  // 176 x 144
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  ASSERT_TRUE(DecodeReference(*decoder, Reference(), 176, 144));
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  for (std::uint16_t n = 0; n < 3; ++n) {
    ASSERT_TRUE(server.AnswerNextFrameRequest());
    const auto frame = Frame();
    EXPECT_EQ(frame.number, n);
    EXPECT_EQ(frame.interval, link->pace.frameInterval * 900);
    EXPECT_TRUE(decoder->DecodeNextFrame(frame.body, frame.kind)) << n;
    Acknowledge(n);
  }
  // Standby stops the loop; the frame in progress is still sent.
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_EQ(command.ReadExactly(Token("SERSBY").size()), Token("SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return !link->pace.streaming; }));
  ASSERT_TRUE(server.AnswerNextFrameRequest());
  EXPECT_EQ(Frame().number, 3);
  ASSERT_TRUE(stream.SendToken("STREAM"));
  ASSERT_EQ(command.ReadExactly(Token("MOTION").size()), Token("MOTION"));
  // The loop's last request is answered before the reference is encoded into the same buffers.
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  ASSERT_TRUE(server.AnswerNextFrameRequest());
  Reference();
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  ASSERT_TRUE(server.AnswerNextFrameRequest());
  EXPECT_EQ(Frame().number, 0);
}

TEST_F(StreamChannel, OneHundredUnacknowledgedFramesGoOnTheHundredAndFirstEndsIt) {
  Begin(1);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference();
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  for (std::uint16_t n = 0; n < 5; ++n) {
    ASSERT_EQ(Frame().number, n);
    Acknowledge(n);
  }
  ASSERT_TRUE(WaitUntil([&] { return link->pace.ackCounter == 4; }));
  // An acknowledgement across the wrap: lag is 100 when sendCounter is 6, 101 at 7.
  link->pace.Acknowledge(65535 - 94, 0);
  EXPECT_EQ(Frame().number, 5);
  EXPECT_EQ(Frame().number, 6);
  EXPECT_TRUE(stream.WaitForClose());
  EXPECT_TRUE(command.WaitForClose());
}

TEST_F(StreamChannel, MultiCameraRecordsCarryIndexesAndOneInterval) {
  Begin(3);
  SendParams(22, 18, 0b000101);  // cameras 0 and 2
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  const auto first = Reference(true);
  const auto second = Reference(true);
  EXPECT_EQ(first.camera, 0);
  EXPECT_EQ(first.interval, 0u);
  EXPECT_EQ(second.camera, 2);
  EXPECT_EQ(second.interval, 180000u);
  auto decoder0 = std::make_unique<FrameDecoder>();
  auto decoder2 = std::make_unique<FrameDecoder>();
  const auto picture0 = DecodeReference(*decoder0, first, 176, 144);
  const auto picture2 = DecodeReference(*decoder2, second, 176, 144);
  ASSERT_TRUE(picture0 && picture2);
  EXPECT_NEAR(MeanLevel(*picture0), 40, 3);
  EXPECT_NEAR(MeanLevel(*picture2), 200, 3);

  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  for (std::uint16_t pass = 0; pass < 2; ++pass) {
    const auto a = Frame(true);
    const auto b = Frame(true);
    EXPECT_EQ(a.camera, 0);
    EXPECT_EQ(b.camera, 2);
    EXPECT_EQ(a.number, 2 * pass);
    EXPECT_EQ(b.number, 2 * pass + 1);
    EXPECT_EQ(a.interval, 0u);
    EXPECT_NE(b.interval, 0u);
    EXPECT_EQ(b.interval % 900, 0u);
    Acknowledge(b.number);
  }
}

TEST_F(StreamChannel, AMaskBitBeyondTheCamerasGetsNoVideoAndNoFrames) {
  Begin(2);
  SendParams(22, 18, 0b010001);  // cameras 0 and 4, with two cameras present
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  const auto first = Reference(true);
  const auto fourth = Reference(true);
  EXPECT_EQ(fourth.camera, 4);
  EXPECT_EQ(fourth.interval, 180000u);
  auto decoder = std::make_unique<FrameDecoder>();
  const auto picture = DecodeReference(*decoder, fourth, 176, 144);
  ASSERT_TRUE(picture);
  EXPECT_GT(testpictures::Psnr(*NoVideoFrame(176, 144), *picture), 25.0);
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  for (std::uint16_t n = 0; n < 3; ++n) {
    const auto frame = Frame(true);
    EXPECT_EQ(frame.camera, 0);  // camera 4 has no records; camera 0 carries the interval
    EXPECT_EQ(frame.number, n);
    EXPECT_NE(frame.interval, 0u);
    Acknowledge(n);
  }
}

TEST_F(StreamChannel, MultiCameraWithAnEmptyTableEndsTheFrameLoop) {
  Begin(0);
  SendParams(22, 18, 0b000011);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference(true);
  Reference(true);
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  EXPECT_TRUE(stream.WaitForClose());
}

TEST_F(StreamChannel, AFrameLoopBeforeAnyReferenceFrameDoesNotWaitForever) {
  Begin(1);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  const auto frame = Frame();
  EXPECT_EQ(frame.number, 0);
  EXPECT_TRUE(frame.body.empty());  // nothing was encoded before a start frame
}

TEST_F(StreamChannel, ParametersTheCodecCannotServeEndTheConversation) {
  struct Case {
    std::uint8_t w, h, step;
  } cases[] = {{0, 30, 4}, {40, 0, 4}, {40, 30, 0}, {95, 95, 4} /* 760 x 760 is too many bytes */};
  Begin(1);
  for (const auto& c : cases) {
    SendParams(c.w, c.h, 0, c.step);
    EXPECT_TRUE(stream.WaitForClose()) << int(c.w) << "x" << int(c.h) << " step " << int(c.step);
    command.WaitForClose();
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(command, server.CommandPort(), Token("CMDRDY"));
  }
}

TEST_F(StreamChannel, StreamEndsAStandbyWithoutMotion) {
  Begin(1);
  SendParams(22, 18);
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_EQ(command.ReadExactly(Token("SERSBY").size()), Token("SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return link->StandbyRunning(); }));
  ASSERT_TRUE(stream.SendToken("STREAM"));
  EXPECT_EQ(command.ReadExactly(Token("MOTION").size()), Token("MOTION"));
}

}  // namespace
