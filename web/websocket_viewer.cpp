#include "web/websocket_viewer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "link/wire_codec.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "web/http_headers.h"

namespace web {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The page answers pings the endpoint sends when it hears nothing for half of this.
constexpr auto kPingIdleTime = 60s;
constexpr auto kUpgradeTime = 10s;
// A standby checks every camera for motion this often, as a phone's does.
constexpr auto kMotionPeriod = 100ms;
// A live session is checked again this often (and at once when sessions end).
constexpr auto kSessionCheckPeriod = 60s;
// Messages the page sends: commands and acknowledgements are small.
constexpr std::size_t kMaxMessage = 4 * 1024;

// The sizes the page chooses from: what the frame codec serves and phones ask for.
constexpr int kSizes[][2] = {{176, 144}, {320, 240}, {352, 288}};

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

WebSocketViewer::WebSocketViewer(TlsStream&& stream, EndpointContext& context,
                                 std::shared_ptr<asio::ssl::context> tls, std::string cookie, ViewerSlot slot)
    : context_(context),
      tls_(std::move(tls)),
      ws_(std::move(stream)),
      cookie_(std::move(cookie)),
      slot_(std::move(slot)),
      stream_(context.source, [this] { return ended_ || context_.stopping; }),
      sendWatch_(ws_.get_executor()),
      frameTimer_(ws_.get_executor()) {}

void WebSocketViewer::Run(Request&& request) {
  request_ = std::move(request);
  sessionGeneration_ = context_.sessions.Generation();
  sessionCheckedAt_ = std::chrono::steady_clock::now();
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeout{kUpgradeTime, kPingIdleTime, true};
  ws_.set_option(timeout);
  ws_.read_message_max(kMaxMessage);
  const std::string host(request_[http::field::host]);
  ws_.set_option(websocket::stream_base::decorator([host](websocket::response_type& response) {
    AddSecurityHeaders(response.base(), host, false);
  }));
  ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
}

void WebSocketViewer::OnAccept(beast::error_code ec) {
  if (ec) return;
  TRACE("web: viewer %d of %d connected\n", context_.Viewers(), context_.options.maxViewers);
  Json cameras = Json::array();
  for (const ViewerCamera& camera : context_.source.Cameras()) {
    cameras.push_back({{"index", camera.index}, {"name", camera.name}, {"recording", camera.recording}});
  }
  Json sizes = Json::array();
  for (const auto& size : kSizes) sizes.push_back({size[0], size[1]});
  SendText(Dump({{"site", context_.source.SiteName()}, {"cameras", cameras}, {"sizes", sizes}}));
  WatchSends();
  Read();
}

void WebSocketViewer::Read() {
  ws_.async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
}

void WebSocketViewer::OnRead(beast::error_code ec) {
  if (ec) {
    // The page went, or the connection failed: nothing more is sent.
    ended_ = true;
    ++loop_;
    frameTimer_.cancel();
    sendWatch_.cancel();
    return;
  }
  const auto data = readBuffer_.cdata();
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
  if (ws_.got_text()) {
    HandleText({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  } else {
    HandleAcknowledgement(bytes);
  }
  readBuffer_.consume(readBuffer_.size());
  Read();
}

void WebSocketViewer::HandleAcknowledgement(std::span<const std::uint8_t> bytes) {
  wire::BufferSource source(bytes);
  char token[wire::kFixedTextBuffer];
  if (!wire::ReadTextFixed(source, token) || source.Remaining() != 0) {
    return SendError("A binary message holds one command token.");
  }
  const wire::Command command = wire::ParseCommand(token);
  if (command.kind != wire::CommandKind::Acknowledgement) {
    return SendError("Only frame acknowledgements go as binary messages.");
  }
  stream_.pace.Acknowledge(command.frameNumber, command.frameRate);
}

void WebSocketViewer::HandleText(std::string_view text) {
  if (!SessionGoesOn()) return;
  ViewerCommand command;
  std::string error;
  if (!ParseViewerCommand(text, command, error)) return SendError(error);
  Carry(command);
}

void WebSocketViewer::Carry(const ViewerCommand& command) {
  ViewerSource& source = context_.source;
  const int count = source.CameraCount();
  switch (command.kind) {
    case ViewerCommandKind::Stream:
      return StartStream(command);
    case ViewerCommandKind::Camera:
      if (command.camera >= count) return SendError("There is no camera " + std::to_string(command.camera) + ".");
      return Select(command.camera);
    case ViewerCommandKind::Next:
      if (count > 0) Select((stream_.SelectedCamera() + 1) % count);
      return;
    case ViewerCommandKind::Prev:
      if (count > 0) Select(stream_.SelectedCamera() - 1 < 0 ? count - 1 : stream_.SelectedCamera() - 1);
      return;
    case ViewerCommandKind::Record:
    case ViewerCommandKind::StopRecord:
      if (command.camera >= count) return SendError("There is no camera " + std::to_string(command.camera) + ".");
      if (command.kind == ViewerCommandKind::Record) {
        source.StartCameraRecording(command.camera);
      } else {
        source.StopCameraRecording(command.camera);
      }
      return SendText(Dump({{"camera", command.camera}, {"recording", source.IsCameraRecording(command.camera)}}));
    case ViewerCommandKind::Standby:
      return StartStandby();
    case ViewerCommandKind::Wake:
      if (mode_ != Mode::Standby) return SendError("The viewer is not in standby.");
      return EndStandby();
  }
}

void WebSocketViewer::Select(int camera) {
  stream_.SelectCamera(camera);
  SendText(Dump({{"selected", camera}}));
}

void WebSocketViewer::StartStream(const ViewerCommand& command) {
  if (mode_ == Mode::Standby) EndStandby();
  if (!stream_.Take(command.params, command.camera)) {
    mode_ = Mode::Waiting;
    ++loop_;
    return SendError("The frame codec cannot serve pictures of that size.");
  }
  mode_ = Mode::Streaming;
  ++loop_;
  frameTimer_.cancel();
  stream_.PrepareReferenceFrames();
  stream_.pace.lastFrameTick = platform::TickCount();
  recordsPending_ = true;
  // Marks where the new stream's records begin: the page drops what an older one still had on
  // the way, and counts the reference records, one per camera slot, that come first.
  Json slots = Json::array();
  if (stream_.MultiCamera()) {
    for (int c = 0; c < resources::kCameras; ++c) {
      if (stream_.CameraMask() & (1u << c)) slots.push_back(c);
    }
  } else {
    slots.push_back(stream_.SelectedCamera());
  }
  SendText(Dump({{"streaming",
                  {{"multi", stream_.MultiCamera()}, {"cameras", slots}, {"width", stream_.Width()},
                   {"height", stream_.Height()}}}}));
  if (!stream_.MultiCamera()) SendText(Dump({{"selected", stream_.SelectedCamera()}}));
  Pump();
}

void WebSocketViewer::StartStandby() {
  if (mode_ == Mode::Standby) return;
  mode_ = Mode::Standby;
  ++loop_;
  frameTimer_.cancel();
  // The cameras are not asked for pictures while nobody looks.
  stream_.ReleaseWatches();
  SendText(Dump({{"standby", true}}));
  // The first check renews the cameras' motion references; what it sees is not motion.
  context_.source.CheckMotion();
  frameTimer_.expires_after(kMotionPeriod);
  frameTimer_.async_wait([self = shared_from_this(), loop = loop_](beast::error_code ec) {
    if (!ec) self->OnMotionTime(loop);
  });
}

void WebSocketViewer::OnMotionTime(std::uint64_t loop) {
  if (loop != loop_ || ended_ || !SessionGoesOn()) return;
  const int camera = context_.source.CheckMotion();
  if (camera >= 0) {
    mode_ = Mode::Waiting;
    ++loop_;
    stream_.SelectCamera(camera);
    SendText(Dump({{"motion", camera}}));
    return;
  }
  frameTimer_.expires_after(kMotionPeriod);
  frameTimer_.async_wait([self = shared_from_this(), loop](beast::error_code ec) {
    if (!ec) self->OnMotionTime(loop);
  });
}

void WebSocketViewer::EndStandby() {
  mode_ = Mode::Waiting;
  ++loop_;
  frameTimer_.cancel();
  SendText(Dump({{"standby", false}}));
}

void WebSocketViewer::SendError(std::string_view text) { SendText(Dump({{"error", text}})); }

void WebSocketViewer::SendText(std::string json) {
  if (ended_) return;
  texts_.push_back(std::move(json));
  Pump();
}

void WebSocketViewer::Pump() {
  if (writing_ || ended_) return;
  std::span<const std::uint8_t> bytes;
  bool text = false;
  if (!texts_.empty()) {
    bytes = {reinterpret_cast<const std::uint8_t*>(texts_.front().data()), texts_.front().size()};
    text = true;
  } else if (recordsPending_) {
    bytes = stream_.NextRecord();
    if (bytes.empty()) {
      recordsPending_ = false;
      return RecordsSent();
    }
  } else {
    return;
  }
  writing_ = true;
  writeStartedAt_ = std::chrono::steady_clock::now();
  ws_.text(text);
  ws_.async_write(asio::buffer(bytes.data(), bytes.size()),
                  [self = shared_from_this(), text](beast::error_code ec, std::size_t) { self->OnWrite(ec, text); });
}

void WebSocketViewer::OnWrite(beast::error_code ec, bool text) {
  writing_ = false;
  if (text) texts_.pop_front();
  if (ec) {
    ended_ = true;
    ++loop_;
    frameTimer_.cancel();
    return;
  }
  if (closing_) return Close();
  Pump();
}

void WebSocketViewer::WatchSends() {
  // One timer for the viewer's whole life, not one a message: a write that has waited longer
  // than the send time-out ends the viewer; the session is looked at on the way.
  const auto timeout = std::chrono::milliseconds(context_.options.sendTimeoutMs);
  const auto period = std::clamp(timeout / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  sendWatch_.expires_after(period);
  sendWatch_.async_wait([self = shared_from_this(), timeout](beast::error_code ec) {
    if (ec || self->ended_) return;
    if (self->writing_ && std::chrono::steady_clock::now() - self->writeStartedAt_ >= timeout) {
      TRACE("web: a viewer took nothing for %u ms; it ends\n", self->context_.options.sendTimeoutMs);
      self->ended_ = true;
      ++self->loop_;
      self->frameTimer_.cancel();
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
      return;
    }
    if (self->SessionGoesOn()) self->WatchSends();
  });
}

void WebSocketViewer::RecordsSent() {
  if (mode_ == Mode::Streaming) ScheduleFrame();
}

void WebSocketViewer::ScheduleFrame() {
  if (!SessionGoesOn()) return;
  FramePace& pace = stream_.pace;
  if (pace.Lag() > kMaxUnacknowledged) {
    return End(websocket::close_code::policy_error, "Over 100 frames went unacknowledged.");
  }
  interval_ = pace.Adapt(context_.source.MinimumFrameInterval());
  const std::uint32_t elapsed = platform::TickCount() - pace.lastFrameTick;
  const std::uint32_t wait = elapsed < interval_ ? interval_ - elapsed : 0;
  // Due already: no timer to arm.
  if (wait == 0) {
    return asio::post(ws_.get_executor(), [self = shared_from_this(), loop = loop_] { self->OnFrameTime(loop); });
  }
  frameTimer_.expires_after(std::chrono::milliseconds(wait));
  frameTimer_.async_wait([self = shared_from_this(), loop = loop_](beast::error_code ec) {
    if (!ec) self->OnFrameTime(loop);
  });
}

void WebSocketViewer::OnFrameTime(std::uint64_t loop) {
  if (loop != loop_ || ended_ || mode_ != Mode::Streaming) return;
  // From the time the frame was due, as a phone's frame loop counts it: a late timer must not
  // slow the pace down.
  stream_.pace.lastFrameTick = platform::PacedTick(stream_.pace.lastFrameTick, interval_, platform::TickCount());
  stream_.PrepareFollowingFrames(interval_);
  recordsPending_ = true;
  Pump();
}

bool WebSocketViewer::SessionGoesOn() {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t generation = context_.sessions.Generation();
  if (generation == sessionGeneration_ && now - sessionCheckedAt_ < kSessionCheckPeriod) return true;
  sessionGeneration_ = generation;
  sessionCheckedAt_ = now;
  if (context_.SessionValid(cookie_)) return true;
  End(websocket::close_code::policy_error, "The session has ended.");
  return false;
}

void WebSocketViewer::End(websocket::close_code code, std::string_view reason) {
  if (ended_) return;
  ended_ = true;
  ++loop_;
  frameTimer_.cancel();
  recordsPending_ = false;
  TRACE("web: viewer ended: %.*s\n", static_cast<int>(reason.size()), reason.data());
  closing_ = websocket::close_reason(code, std::string(reason));
  // The close goes after the message being written; a page that reads nothing is cut off by
  // the send time-out all the same.
  if (!writing_) Close();
}

void WebSocketViewer::Close() {
  if (!closing_) return;
  const websocket::close_reason reason = *closing_;
  closing_.reset();
  ws_.async_close(reason, [self = shared_from_this()](beast::error_code) {});
}

}  // namespace web
