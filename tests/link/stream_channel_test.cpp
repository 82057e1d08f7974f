#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/no_video_frame.h"
#include "imaging/frame_decoder.h"
#include "link/phone_link.h"
#include "link/wire_codec.h"
#include "tests/imaging/test_pictures.h"
#include "tests/link/fake_phone_server.h"
#include "tests/support/fake_camera.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/virtual_clock.h"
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

// A camera that, like a network camera, asks for a picture only once someone watches it: the
// first watch publishes one grey picture.
class WatchedCamera final : public CCaptureDevice {
 public:
  explicit WatchedCamera(std::uint8_t level) {
    m_frames->SetDemandListener([this, level] {
      if (!published_.exchange(true)) m_frames->Publish(testpictures::Uniform(64, 48, level));
    });
  }
  ~WatchedCamera() override { m_frames->SetDemandListener({}); }
  HRESULT Run(bool) override { return S_OK; }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override {
    return FrameFromStore(width, height);
  }
  void Close() override {}

 private:
  std::atomic<bool> published_{false};
};

std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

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
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"), streamReceiveBuffer);
    Open(command, server.CommandPort(), Token("CMDRDY"));
    link = server.m_links[0];
  }

  void Open(LoopbackClient& client, std::uint16_t port, const std::string& greeting,
            int receiveBuffer = 0) {
    ASSERT_TRUE(client.Connect(port, 5000, receiveBuffer));
    ASSERT_TRUE(client.SendIdentification(kPhone));
    ASSERT_EQ(client.ReadExactly(greeting.size()), greeting);
    ASSERT_TRUE(client.SendToken(""));
    ASSERT_EQ(client.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  }

  // Width code, height code, threshold %, quality %, step, camera mask.
  void SendParams(std::uint8_t w, std::uint8_t h, std::uint8_t mask = 0, std::uint8_t step = 4,
                  std::uint8_t quality = 80) {
    const std::uint8_t params[6] = {w, h, 20, quality, step, mask};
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
                     static_cast<char>(rate & 0xFF), static_cast<char>((rate >> 8) & 0xFF),
                     static_cast<char>((rate >> 16) & 0xFF), static_cast<char>(rate >> 24)};
    ASSERT_TRUE(command.SendRaw("\x07" + std::string(token, 7) + "\x0A"));
  }

  // One frame record as it stands on the wire: the `headBytes` before the body length, the body,
  // and what follows it (interval, frame number, 0x0A).
  struct RawRecord {
    std::string head;
    std::string body;
    std::string tail;
  };
  RawRecord RawFrame(std::size_t headBytes) {
    RawRecord record;
    record.head = stream.ReadExactly(headBytes).value_or("");
    const std::string length = stream.ReadExactly(4).value_or(std::string(4, '\0'));
    std::uint32_t bytes = 0;
    for (int i = 3; i >= 0; --i) bytes = (bytes << 8) | static_cast<std::uint8_t>(length[static_cast<std::size_t>(i)]);
    record.body = stream.ReadExactly(bytes).value_or("");
    record.tail = stream.ReadExactly(7).value_or("");
    return record;
  }

  // The streaming thread's pace holds the next frame on the virtual clock: moved on, the frame is
  // encoded from the cameras' pictures of that moment and sent. The interval it waited, which
  // the record carries.
  std::uint32_t SendWhenDue() {
    if (!WaitUntil([&] { return clock.WakeTick().has_value(); })) {
      ADD_FAILURE() << "the streaming thread waits for no frame";
      return 0;
    }
    const std::uint32_t interval = *clock.WakeTick() - clock.TickCount();
    clock.AdvanceMs(interval);
    return interval;
  }

  std::unique_ptr<imaging::Picture> DecodeReference(FrameDecoder& decoder,
                                                    const wire::ReferenceRecord& record, int w, int h) {
    decoder.m_width = w;
    decoder.m_height = h;
    decoder.m_byteCount = w * h * 3;
    return decoder.DecodeStartFrame(record.body, record.header);
  }

  // Declared before the server, so it outlives the link threads that may wait on it.
  testsupport::VirtualClock clock;
  FakePhoneServer server;
  int streamReceiveBuffer = 0;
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
  // The pace restarts once the record is out, so the test may see it a moment later.
  EXPECT_TRUE(WaitUntil([&] { return link->pace.frameInterval == 200u; }));
}

// A camera nobody watched before the phone asked: the reference frame asks it for a picture and
// shows that picture, rather than the NO VIDEO of a camera that has not answered.
TEST_F(StreamChannel, AReferenceFrameAsksACameraNobodyWatchedForItsPicture) {
  ASSERT_TRUE(server.cameras.AddCamera(std::make_unique<WatchedCamera>(170)));
  Begin(0);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  const auto picture = DecodeReference(*decoder, Reference(), 176, 144);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(MeanLevel(*picture), 170, 3);
}

// A reference is made from a picture of the phone's size once the camera has one: started from
// the small picture enlarged, difference frames below the threshold would never sharpen it.
TEST_F(StreamChannel, AReferenceFrameWaitsForAPictureOfThePhonesSize) {
  // Like a network camera that decodes just large enough for its readers: a small picture
  // decoded at a fraction of the camera's size, until the test gives it a larger one.
  auto camera = std::make_unique<testsupport::FakeCamera>();
  const std::shared_ptr<FrameStore> store = camera->Frames();
  store->Publish(testpictures::Uniform(64, 48, 60), /*whole=*/false);
  ASSERT_TRUE(server.cameras.AddCamera(std::move(camera)));
  Begin(0);
  SendParams(22, 18);  // 176 x 144
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  ASSERT_TRUE(WaitUntil([&] { return store->CurrentDemand().width >= 176; }));
  store->Publish(testpictures::Uniform(176, 144, 200), /*whole=*/false);
  auto decoder = std::make_unique<FrameDecoder>();
  const auto picture = DecodeReference(*decoder, Reference(), 176, 144);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(MeanLevel(*picture), 200, 3);
}

TEST_F(StreamChannel, APhoneThatStopsReadingEndsItsConversationAfterTheSendTimeOut) {
  server.m_linkTimings.sendTimeoutMs = 300;
  streamReceiveBuffer = 2048;
  Begin(1);
  SendParams(44, 36);  // 352 x 288
  // Far more reference frames than the connection can hold; the phone reads none of them.
  std::string requests;
  for (int i = 0; i < 2000; ++i) requests += Token("SENDREFFR");
  ASSERT_TRUE(stream.SendRaw(requests));
  // The streaming thread gives up its blocked send and closes the link's channels on its own.
  EXPECT_TRUE(WaitUntil([&] { return !link->ThreadRunning(Channel::Stream); }));
  EXPECT_TRUE(command.WaitForClose());
  LoopbackClient next;
  Open(next, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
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
  // The test moves the pace's clock, so it knows which records are on their way and where the
  // streaming thread stands.
  server.m_linkTimings.clock = &clock;
  Begin(1);
  SendParams(22, 18);  // 176 x 144
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  ASSERT_TRUE(DecodeReference(*decoder, Reference(), 176, 144));
  // The thread waits out the interval before the next record.
  const auto pacedUntilDue = [&] { ASSERT_TRUE(WaitUntil([&] { return clock.WakeTick().has_value(); })); };
  const auto sendDue = [&] { return SendWhenDue(); };
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  for (std::uint16_t n = 0; n < 3; ++n) {
    pacedUntilDue();
    const std::uint32_t interval = sendDue();
    const auto frame = Frame();
    EXPECT_EQ(frame.number, n);
    EXPECT_EQ(frame.interval, interval * 900);
    EXPECT_TRUE(decoder->DecodeNextFrame(frame.body, frame.kind)) << n;
    Acknowledge(n);
  }
  // Standby stops the loop; the frame in progress is still sent.
  pacedUntilDue();
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_EQ(command.ReadExactly(Token("SERSBY").size()), Token("SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return !link->pace.streaming; }));
  sendDue();
  EXPECT_EQ(Frame().number, 3);
  ASSERT_TRUE(stream.SendToken("STREAM"));
  ASSERT_EQ(command.ReadExactly(Token("MOTION").size()), Token("MOTION"));
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference();
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  pacedUntilDue();
  sendDue();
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

// Cameras that are not there get no frame records, so such a loop sends nothing at all; the
// phone leaving must still end it, or every later connection of the phone ID is refused.
TEST_F(StreamChannel, APhoneWatchingOnlyMissingCamerasFreesItsIdWhenItLeaves) {
  struct Case {
    const char* name;
    bool closeStream, closeCommand;
  } cases[] = {{"both channels", true, true}, {"the streaming channel", true, false},
               {"the command channel", false, true}};
  Begin(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendParams(22, 18, 0b000110);  // cameras 1 and 2 of a server with camera 0 only
    ASSERT_TRUE(stream.SendToken("SENDREFFR"));
    Reference(true);
    Reference(true);
    Acknowledge(0, 100000);
    ASSERT_TRUE(stream.SendToken("SENDFRAME"));
    if (c.closeStream) stream.Close();
    if (c.closeCommand) command.Close();
    EXPECT_TRUE(WaitUntil([&] { return !link->ThreadRunning(Channel::Stream); }, 2000));
    // The same phone ID streams again.
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(command, server.CommandPort(), Token("CMDRDY"));
    SendParams(22, 18);
    ASSERT_TRUE(stream.SendToken("SENDREFFR"));
    auto decoder = std::make_unique<FrameDecoder>();
    EXPECT_TRUE(DecodeReference(*decoder, Reference(), 176, 144));
    stream.Close();
    command.Close();
    ASSERT_TRUE(WaitUntil([&] {
      return !link->ThreadRunning(Channel::Stream) && !link->ThreadRunning(Channel::Command);
    }));
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(command, server.CommandPort(), Token("CMDRDY"));
  }
}

// Clients naming the phone's ID on both ports, over and over, without a password: each is
// greeted and left waiting, and the phone's stream goes on without a break.
TEST_F(StreamChannel, ClientsWithThePhonesIdButNoPasswordLeaveItsStreamAlone) {
  server.m_identificationTimeoutMs = 2000;
  Begin(1);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference();
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  std::vector<std::unique_ptr<LoopbackClient>> others;
  std::uint16_t number = 0;
  for (int round = 0; round < 20; ++round) {
    for (const auto& [port, greeting] : {std::pair{server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server")},
                                         std::pair{server.CommandPort(), Token("CMDRDY")}}) {
      others.push_back(std::make_unique<LoopbackClient>());
      ASSERT_TRUE(others.back()->Connect(port));
      ASSERT_TRUE(others.back()->SendIdentification(kPhone));
      ASSERT_EQ(others.back()->ReadExactly(greeting.size()), greeting) << "round " << round;
    }
    for (int i = 0; i < 2; ++i, ++number) {
      ASSERT_EQ(Frame().number, number) << "round " << round;
      Acknowledge(number);
    }
  }
  // Each is dropped, by its time-out or for a newer one.
  for (const auto& other : others) EXPECT_TRUE(other->WaitForClose());
  for (int i = 0; i < 2; ++i, ++number) {
    ASSERT_EQ(Frame().number, number);
    Acknowledge(number);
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

TEST_F(StreamChannel, FrameRecordFieldsStandInWireOrder) {
  // Recorded camera, pictures that stay and then change: a difference frame, then a full one.
  server.recordingMask = 0b1;
  server.m_linkTimings.clock = &clock;
  ASSERT_TRUE(server.cameras.AddCamera(std::make_unique<testsupport::FakeCamera>(std::vector<int>{0, 0, 255})));
  Begin(0);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  const auto reference = Reference();
  EXPECT_EQ(reference.recording, 1);
  ASSERT_TRUE(DecodeReference(*decoder, reference, 176, 144));
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  const std::string expectedHeads[] = {std::string("\x01\x00", 2), std::string("\x01\x01", 2)};
  for (std::uint16_t n = 0; n < 2; ++n) {
    const std::uint32_t interval = SendWhenDue();
    const RawRecord record = RawFrame(2);  // recording flag, frame kind
    EXPECT_EQ(record.head, expectedHeads[n]) << n;
    EXPECT_EQ(record.tail, LittleEndian(interval * 900, 4) + LittleEndian(n, 2) + "\x0A");
    const auto picture = decoder->DecodeNextFrame(
        std::span(reinterpret_cast<const std::uint8_t*>(record.body.data()), record.body.size()),
        static_cast<std::uint8_t>(record.head[1]));
    ASSERT_TRUE(picture) << n;
    EXPECT_NEAR(MeanLevel(*picture), n == 0 ? 0 : 255, 3) << n;
    Acknowledge(n);
  }
}

TEST_F(StreamChannel, MultiCameraFrameRecordFieldsStandInWireOrder) {
  // Camera 0 changes and is not recorded; camera 1 stays and is.
  server.recordingMask = 0b10;
  server.m_linkTimings.clock = &clock;
  ASSERT_TRUE(server.cameras.AddCamera(std::make_unique<testsupport::FakeCamera>(std::vector<int>{0, 255})));
  ASSERT_TRUE(server.cameras.AddCamera(std::make_unique<testsupport::FakeCamera>(std::vector<int>{90})));
  Begin(0);
  SendParams(22, 18, 0b11);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference(true);
  Reference(true);
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  const std::uint32_t interval = SendWhenDue();
  // Camera index, recording flag, frame kind.
  const RawRecord first = RawFrame(3);
  const RawRecord second = RawFrame(3);
  EXPECT_EQ(first.head, std::string("\x00\x00\x01", 3));
  EXPECT_EQ(second.head, std::string("\x01\x01\x00", 3));
  EXPECT_EQ(first.tail, LittleEndian(0, 4) + LittleEndian(0, 2) + "\x0A");
  EXPECT_EQ(second.tail, LittleEndian(interval * 900, 4) + LittleEndian(1, 2) + "\x0A");
}

TEST_F(StreamChannel, AnyQualityByteStreamsDecodableFramesWithoutABox) {
  testsupport::RecordingMessageBoxes boxes;
  Begin(1);
  // At EncodingQuality 85: JPEG quality 0, 80, 101 and 205 before they are held to 1 to 100.
  for (const std::uint8_t quality : {0, 100, 126, 255}) {
    SendParams(22, 18, 0, 4, quality);
    ASSERT_TRUE(stream.SendToken("SENDREFFR"));
    auto decoder = std::make_unique<FrameDecoder>();
    const auto reference = DecodeReference(*decoder, Reference(), 176, 144);
    ASSERT_TRUE(reference) << int(quality);
    EXPECT_NEAR(MeanLevel(*reference), 40, 12) << int(quality);  // quality 1 is coarse
    ASSERT_TRUE(stream.SendToken("SENDFRAME"));
    for (std::uint16_t n = 0; n < 2; ++n) {
      const auto frame = Frame();
      EXPECT_TRUE(decoder->DecodeNextFrame(frame.body, frame.kind)) << int(quality) << " frame " << n;
      Acknowledge(n);
    }
    stream.Close();
    command.Close();
    Open(stream, server.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(command, server.CommandPort(), Token("CMDRDY"));
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StreamChannel, ACameraSwitchGivesAFullFrame) {
  server.m_linkTimings.clock = &clock;
  Begin(2);  // levels 40 and 120
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  auto decoder = std::make_unique<FrameDecoder>();
  ASSERT_TRUE(DecodeReference(*decoder, Reference(), 176, 144));
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  SendWhenDue();
  const auto same = Frame();
  EXPECT_EQ(same.kind, 0);
  Acknowledge(0);
  // What the main window does at "NEXTCAM": the same encoder now sees the other camera, from
  // the frame after the one already made ready.
  ASSERT_TRUE(WaitUntil([&] { return clock.WakeTick().has_value(); }));
  link->stream.SelectCamera(1);
  SendWhenDue();
  const auto ready = Frame();
  EXPECT_EQ(ready.kind, 0);
  SendWhenDue();
  const auto switched = Frame();
  EXPECT_EQ(switched.kind, 1);
  ASSERT_TRUE(decoder->DecodeNextFrame(same.body, same.kind));
  ASSERT_TRUE(decoder->DecodeNextFrame(ready.body, ready.kind));
  const auto picture = decoder->DecodeNextFrame(switched.body, switched.kind);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(MeanLevel(*picture), 120, 3);
}

TEST_F(StreamChannel, EncodingQualityChangesApplyAtTheNextReference) {
  testsupport::RecordingMessageBoxes boxes;
  server.m_linkTimings.clock = &clock;
  Begin(2);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  const auto before = Reference();
  auto decoder = std::make_unique<FrameDecoder>();
  ASSERT_TRUE(DecodeReference(*decoder, before, 176, 144));
  server.ChangeSettings([](LinkSettings& s) { s.EncodingQuality = 10; });
  // A full frame after the change still belongs to the stream of the old header.
  link->stream.SelectCamera(1);
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  SendWhenDue();
  const auto full = Frame();
  ASSERT_EQ(full.kind, 1);
  const auto picture = decoder->DecodeNextFrame(full.body, full.kind);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(MeanLevel(*picture), 120, 3);
  Acknowledge(0);
  // Out of the frame loop through a standby; the frame in progress is still sent.
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_EQ(command.ReadExactly(Token("SERSBY").size()), Token("SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return !link->pace.streaming; }));
  SendWhenDue();
  const auto last = Frame();
  EXPECT_TRUE(decoder->DecodeNextFrame(last.body, last.kind));
  ASSERT_TRUE(stream.SendToken("STREAM"));
  ASSERT_EQ(command.ReadExactly(Token("MOTION").size()), Token("MOTION"));
  // The next reference frame is encoded at the new quality: other quantisation tables.
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  const auto after = Reference();
  EXPECT_NE(after.header, before.header);
  auto decoder2 = std::make_unique<FrameDecoder>();
  EXPECT_TRUE(DecodeReference(*decoder2, after, 176, 144));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StreamChannel, ACameraWithoutAPictureHasThePreviousBodySentAgain) {
  ASSERT_TRUE(server.cameras.AddCamera(std::make_unique<testsupport::FakeCamera>(std::vector<int>{40, 200, -1})));
  Begin(0);
  SendParams(22, 18);
  ASSERT_TRUE(stream.SendToken("SENDREFFR"));
  Reference();
  ASSERT_TRUE(stream.SendToken("SENDFRAME"));
  const auto full = Frame();
  ASSERT_EQ(full.kind, 1);
  Acknowledge(0);
  const auto again = Frame();  // the camera gives nothing
  EXPECT_EQ(again.number, 1);
  EXPECT_EQ(again.kind, full.kind);
  EXPECT_EQ(again.body, full.body);
}

// The pace of the frame loop on the virtual clock: each record waits for its interval since
// the last one, and carries that interval. A streaming thread that wakes a little late keeps
// the frames' schedule (the next one is due an interval after the late one was due); one that
// wakes later than half an interval starts the schedule again from then.
TEST_F(StreamChannel, TheFrameLoopKeepsThePaceLaw) {
  struct Case {
    const char* name;
    std::uint32_t rate;          // asked for in every acknowledgement
    int acknowledged;            // frames acknowledged, from the first
    std::vector<std::uint32_t> intervals;
    std::uint32_t lateMs = 0;    // how long after its due time each frame's wait ends
    bool keepsSchedule = true;
  };
  std::vector<std::uint32_t> rateThenLag(22, 200);
  rateThenLag.back() = 1500;  // 19 unacknowledged frames are beyond 8 + 10
  const Case cases[] = {
      {"adaptive, down to the MaxFrameRate floor of 62 ms", 0, 12,
       {180, 162, 145, 130, 117, 105, 94, 84, 75, 67, 62, 62}},
      {"the phone's 5 frames per second, then a lag beyond 8 + 10", 5, 3, rateThenLag},
      {"the phone's 100,000 frames per second, held to the MaxFrameRate of 62 ms", 100000, 6,
       std::vector<std::uint32_t>(6, 62)},
      {"every wait ending 30 ms late: the frames stay on their 62 ms schedule", 100000, 6,
       std::vector<std::uint32_t>(6, 62), 30, true},
      {"every wait ending 31 ms late: each frame is due 62 ms after it went", 100000, 6,
       std::vector<std::uint32_t>(6, 62), 31, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock outlives the server, whose link threads wait on it.
    testsupport::VirtualClock clock;
    FakePhoneServer paced;
    paced.m_linkTimings.clock = &clock;
    ASSERT_TRUE(paced.cameras.AddCamera(GreyCamera(40)));
    paced.Allow(0, kPhone);
    paced.StartServer();
    LoopbackClient phoneStream;
    LoopbackClient phoneCommand;
    Open(phoneStream, paced.StreamPort(), Token("RSSRDY") + "\x01" + Token("My Server"));
    Open(phoneCommand, paced.CommandPort(), Token("CMDRDY"));
    const auto pacedLink = paced.m_links[0];
    const std::uint8_t params[6] = {22, 18, 20, 80, 4, 0};
    ASSERT_TRUE(phoneStream.SendRaw(std::string(reinterpret_cast<const char*>(params), 6)));
    ASSERT_TRUE(phoneStream.SendToken("SENDREFFR"));
    ClientSource source(phoneStream);
    wire::ReferenceRecord reference;
    ASSERT_TRUE(wire::ReadReferenceRecord(source, false, reference));
    const auto acknowledge = [&](std::uint16_t number) {
      const char token[7] = {'F', static_cast<char>(number & 0xFF), static_cast<char>(number >> 8),
                             static_cast<char>(c.rate & 0xFF), static_cast<char>((c.rate >> 8) & 0xFF),
                             static_cast<char>((c.rate >> 16) & 0xFF), static_cast<char>(c.rate >> 24)};
      ASSERT_TRUE(phoneCommand.SendRaw("\x07" + std::string(token, 7) + "\x0A"));
      ASSERT_TRUE(WaitUntil([&] {
        return pacedLink->pace.ackCounter == number && pacedLink->pace.phoneFrameRate == c.rate;
      }));
    };
    acknowledge(0);  // the rate holds from the first frame
    ASSERT_TRUE(phoneStream.SendToken("SENDFRAME"));
    std::uint32_t last = clock.TickCount();
    for (std::size_t n = 0; n < c.intervals.size(); ++n) {
      const std::uint32_t interval = c.intervals[n];
      ASSERT_TRUE(WaitUntil([&] { return clock.WakeTick() == last + interval; }))
          << "frame " << n << ", waiting until " << clock.WakeTick().value_or(0) - last;
      clock.AdvanceMs(last + interval + c.lateMs - clock.TickCount());
      last += c.keepsSchedule ? interval : interval + c.lateMs;
      wire::FrameRecord frame;
      ASSERT_TRUE(wire::ReadFrameRecord(source, false, frame));
      EXPECT_EQ(frame.number, n);
      EXPECT_EQ(frame.interval, interval * 900) << "frame " << n;
      if (static_cast<int>(n) < c.acknowledged) acknowledge(static_cast<std::uint16_t>(n));
    }
  }
}

}  // namespace
