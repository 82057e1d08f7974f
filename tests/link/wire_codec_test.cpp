#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/wire_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes Text(const std::string& text) {
  Bytes out{static_cast<std::uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0x0A);
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// What a writer produces into a buffer as large as the largest record.
Bytes Written(const std::function<void(wire::Writer&)>& write) {
  static std::vector<std::uint8_t> buffer(wire::kMaxRecordBytes);
  wire::Writer out(buffer);
  write(out);
  EXPECT_TRUE(out.Ok());
  return Bytes(out.Written().begin(), out.Written().end());
}

const Bytes kHeader = B({0xFF, 0xD8, 0xFF, 0xDA});
const Bytes kBody = B({1, 2, 3});

// Every layout, byte for byte.
TEST(WireCodec, EachMessageHasItsLayout) {
  wire::Identification identification;
  identification.phoneId = "123";
  identification.texts = {"Orvelo Phone", "4.05", ""};
  wire::RelaySignOn signOn;
  signOn.phoneId = "000012345670000";
  signOn.site = "My Server";
  struct Case {
    const char* name;
    std::function<void(wire::Writer&)> write;
    Bytes wire;
  } cases[] = {
      {"empty text", [](wire::Writer& w) { w.Text(""); }, B({0x00, 0x0A})},
      {"text of 200", [](wire::Writer& w) { w.Text(std::string(200, 'a')); }, Text(std::string(200, 'a'))},
      {"identification", [&](wire::Writer& w) { wire::WriteIdentification(w, identification); },
       Join({B({0x01}), Text("123"), Text("Orvelo Phone"), Text("4.05"), B({0x00, 0x0A})})},
      {"streaming readiness", [](wire::Writer& w) { wire::WriteStreamReady(w, "My Server"); },
       Join({Text("RSSRDY"), B({0x01}), Text("My Server")})},
      {"streaming parameters",
       [](wire::Writer& w) { wire::WriteStreamParams(w, {40, 30, 20, 80, 4, 0x05}); },
       B({40, 30, 20, 80, 4, 0x05})},
      {"reference record, one camera",
       [](wire::Writer& w) {
         wire::WriteReferenceRecord(w, {wire::kSingleCamera, 1, kHeader, kBody, 180000});
       },
       Join({B({0x01, 4, 0, 0, 0}), kHeader, B({3, 0, 0, 0}), kBody, B({0x20, 0xBF, 0x02, 0x00, 0x0A})})},
      {"reference record of camera 2",
       [](wire::Writer& w) { wire::WriteReferenceRecord(w, {2, 0, kHeader, kBody, 0}); },
       Join({B({0x02, 0x00, 4, 0, 0, 0}), kHeader, B({3, 0, 0, 0}), kBody, B({0, 0, 0, 0, 0x0A})})},
      {"frame record, one camera: recording flag, then frame kind",
       [](wire::Writer& w) { wire::WriteFrameRecord(w, {wire::kSingleCamera, 1, 0, kBody, 90000, 0x1234}); },
       Join({B({0x01, 0x00, 3, 0, 0, 0}), kBody, B({0x90, 0x5F, 0x01, 0x00, 0x34, 0x12, 0x0A})})},
      {"frame record of camera 3",
       [](wire::Writer& w) { wire::WriteFrameRecord(w, {3, 0, 1, {}, 0, 65534}); },
       B({0x03, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0x0A})},
      {"acknowledgement of frame 0x1234 at 5 per second",
       [](wire::Writer& w) { wire::WriteAcknowledgement(w, 0x1234, 5); },
       B({0x07, 'F', 0x34, 0x12, 0x05, 0x00, 0x00, 0x00, 0x0A})},
      {"record camera 3", [](wire::Writer& w) { wire::WriteRecordCamera(w, 3); }, B({0x02, 'R', 0x03, 0x0A})},
      {"stop recording camera 1", [](wire::Writer& w) { wire::WriteStopRecordingCamera(w, 1); },
       B({0x03, 'N', 'R', 0x01, 0x0A})},
      {"relay sign-on", [&](wire::Writer& w) { wire::WriteRelaySignOn(w, signOn); },
       Join({B({0x64}), Text("000012345670000"), Text("QRVSERVER_4.05.08"), Text("My Server")})},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.wire) << c.name;
}

TEST(WireCodec, AWriterThatRunsOutOfRoomWritesNothingMore) {
  std::uint8_t buffer[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  wire::Writer out(buffer);
  out.Byte(1);
  out.U32(0x01020304);  // needs 4 of the 4 left: fits
  out.Byte(2);          // does not
  out.Byte(3);
  EXPECT_FALSE(out.Ok());
  EXPECT_EQ(out.Written().size(), 5u);

  std::uint8_t token[wire::kTokenBytes];
  wire::Writer text(token);
  text.Text(std::string(256, 'x'));  // a length byte cannot say 256
  EXPECT_FALSE(text.Ok());
  EXPECT_TRUE(text.Written().empty());
}

TEST(WireCodec, RecordsReadBackAsTheyWereWritten) {
  const Bytes frameBytes = Written([](wire::Writer& w) { wire::WriteFrameRecord(w, {4, 1, 0, kBody, 900, 7}); });
  wire::BufferSource frameSource(frameBytes);
  wire::FrameRecord frame;
  ASSERT_TRUE(wire::ReadFrameRecord(frameSource, true, frame));
  EXPECT_EQ(frame.camera, 4);
  EXPECT_EQ(frame.recording, 1);
  EXPECT_EQ(frame.kind, 0);
  EXPECT_EQ(frame.body, kBody);
  EXPECT_EQ(frame.interval, 900u);
  EXPECT_EQ(frame.number, 7);
  EXPECT_EQ(frameSource.Remaining(), 0u);

  const Bytes referenceBytes =
      Written([](wire::Writer& w) { wire::WriteReferenceRecord(w, {wire::kSingleCamera, 0, kHeader, kBody, 180000}); });
  wire::BufferSource referenceSource(referenceBytes);
  wire::ReferenceRecord reference;
  ASSERT_TRUE(wire::ReadReferenceRecord(referenceSource, false, reference));
  EXPECT_EQ(reference.camera, wire::kSingleCamera);
  EXPECT_EQ(reference.header, kHeader);
  EXPECT_EQ(reference.body, kBody);
  EXPECT_EQ(reference.interval, 180000u);
}

TEST(WireCodec, RecordsAPeerCannotHaveSentAreRefused) {
  struct Case {
    const char* name;
    Bytes wire;
  } cases[] = {
      {"header longer than the codec's buffer", B({0x00, 0x01, 0x10, 0x00, 0x00})},  // 4097
      {"no line end", Join({B({0x00, 0, 0, 0, 0, 0, 0, 0, 0}), B({0, 0, 0, 0}), B({0x0B})})},
      {"cut short", B({0x00, 4, 0, 0, 0, 0xFF})},
  };
  for (const auto& c : cases) {
    wire::BufferSource source(c.wire);
    wire::ReferenceRecord record;
    EXPECT_FALSE(wire::ReadReferenceRecord(source, false, record)) << c.name;
  }
  const Bytes body = B({0x00, 0x01, 0x01, 0x00, 0x02, 0x00});  // a body of 131073 bytes
  wire::BufferSource source(body);
  wire::FrameRecord frame;
  EXPECT_FALSE(wire::ReadFrameRecord(source, false, frame));
}

TEST(WireCodec, IdentificationSignOnAndReadinessReadBack) {
  const Bytes identificationBytes = Join({B({0x07}), Text("1234-567"), Text("a"), Text("b"), Text("c")});
  wire::BufferSource a(identificationBytes);
  wire::Identification identification;
  ASSERT_TRUE(wire::ReadIdentification(a, identification));
  EXPECT_EQ(identification.lead, 0x07);
  EXPECT_EQ(identification.phoneId, "1234-567");
  EXPECT_EQ(identification.texts[2], "c");

  const Bytes signOnBytes = Join({B({0x64}), Text("ID"), Text("V"), Text("Site")});
  wire::BufferSource b(signOnBytes);
  wire::RelaySignOn signOn;
  ASSERT_TRUE(wire::ReadRelaySignOn(b, signOn));
  EXPECT_EQ(signOn.phoneId, "ID");
  EXPECT_EQ(signOn.version, "V");
  EXPECT_EQ(signOn.site, "Site");

  // Only "RSSRDY" is followed by the marker and the site name.
  const Bytes replies = Join({Text("CMDRDY"), Text("RSSRDY"), B({0x01}), Text("My Server")});
  wire::BufferSource c(replies);
  wire::Readiness readiness;
  ASSERT_TRUE(wire::ReadReadiness(c, readiness));
  EXPECT_EQ(readiness.token, "CMDRDY");
  ASSERT_TRUE(wire::ReadReadiness(c, readiness));
  EXPECT_EQ(readiness.token, "RSSRDY");
  EXPECT_EQ(readiness.marker, 0x01);
  EXPECT_EQ(readiness.site, "My Server");
  EXPECT_EQ(c.Remaining(), 0u);
}

TEST(WireCodec, ATextIsReadWhateverItsClosingByte) {
  const Bytes bytes = B({0x03, 'a', 'b', 'c', 0x55, 0x00, 0x00});
  wire::BufferSource source(bytes);
  std::string text = "stale";
  ASSERT_TRUE(wire::ReadText(source, text));
  EXPECT_EQ(text, "abc");
  ASSERT_TRUE(wire::ReadText(source, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(wire::ReadText(source, text));  // nothing left
}

TEST(WireCodec, CommandsAreRecognisedByTheirLeadingBytesFirst) {
  struct Case {
    Bytes token;  // the bytes after the length byte
    wire::CommandKind kind;
    std::uint16_t frameNumber;
    std::uint32_t frameRate;
    std::uint8_t camera;
  } cases[] = {
      {B({'F', 0x34, 0x12, 0x05, 0, 0, 0}), wire::CommandKind::Acknowledgement, 0x1234, 5, 0},
      {B({'F'}), wire::CommandKind::Acknowledgement, 0, 0, 0},  // missing fields read as zero
      {B({'F', 'R', 'A', 'M', 'E', '!', '!'}), wire::CommandKind::Acknowledgement, 0x4152, 0x2121454D, 0},
      {B({'R', 0xFA}), wire::CommandKind::RecordCamera, 0, 0, 250},  // an unsigned byte
      {B({'N', 'R', 0x01}), wire::CommandKind::StopRecordingCamera, 0, 0, 1},
      {B({'N', 'E', 'X', 'T', 'C', 'A', 'M'}), wire::CommandKind::NextCamera, 0, 0, 0},
      {B({'P', 'R', 'E', 'V', 'C', 'A', 'M'}), wire::CommandKind::PrevCamera, 0, 0, 0},
      {B({'S', 'T', 'A', 'N', 'D', 'B', 'Y'}), wire::CommandKind::Standby, 0, 0, 0},
      {B({'S', 'T', 'A', 'N', 'D', 'B', 'Y', 0, 'X'}), wire::CommandKind::Standby, 0, 0, 0},
      {B({'S', 'T', 'A', 'R', 'T', 'R', 'E'}), wire::CommandKind::StartRecording, 0, 0, 0},
      {B({'S', 'T', 'O', 'P', 'R', 'E', 'C'}), wire::CommandKind::StopRecording, 0, 0, 0},
      {B({'n', 'e', 'x', 't', 'c', 'a', 'm'}), wire::CommandKind::Unknown, 0, 0, 0},
      {B({'K', 'P', 'A', 'L'}), wire::CommandKind::Unknown, 0, 0, 0},
  };
  char buffer[wire::kFixedTextBuffer];
  for (const auto& c : cases) {
    // Read as the command loop reads it, after a longer command left its bytes in the buffer.
    std::memset(buffer, 0x7E, sizeof buffer);
    const Bytes wire = Join({B({static_cast<int>(c.token.size())}), c.token, B({0x0A})});
    wire::BufferSource source(wire);
    ASSERT_TRUE(wire::ReadTextFixed(source, buffer));
    const wire::Command command = wire::ParseCommand(buffer);
    const std::string name(c.token.begin(), c.token.end());
    EXPECT_EQ(command.kind, c.kind) << name;
    EXPECT_EQ(command.frameNumber, c.frameNumber) << name;
    EXPECT_EQ(command.frameRate, c.frameRate) << name;
    EXPECT_EQ(command.camera, c.camera) << name;
  }
}

TEST(WireCodec, SignOnAnswersDifferByChannel) {
  struct Case {
    std::uint8_t answer;
    bool stream, command;
  } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {255, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(wire::StreamSignOnAccepted(c.answer), c.stream) << int(c.answer);
    EXPECT_EQ(wire::CommandSignOnAccepted(c.answer), c.command) << int(c.answer);
  }
}

TEST(DecodePictureSize, CodesBelow96AreEighths) {
  struct Case {
    int w, h, width, height;
  } cases[] = {
      {40, 30, 320, 240}, {176, 144, 176, 144}, {100, 60, 100, 60}, {95, 200, 760, 1600},
      {96, 10, 96, 10},   {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const wire::PictureSize size =
        wire::DecodePictureSize(static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.h));
    EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h;
  }
}

}  // namespace
