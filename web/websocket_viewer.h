// A viewer on the page's WebSocket. After the upgrade it sends the cameras and the site name;
// the page answers with what it wants, and from then on gets the same records a phone gets on
// its streaming channel, one binary message per record, paced by its acknowledgements (the
// phone's 'F' command, as a binary message) exactly as a phone's. Commands and answers are
// small JSON texts (viewer_commands.h). A bad command gets an error message and the viewer
// goes on. Everything runs on the connection's own thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "web/beast_types.h"
#include "web/endpoint_context.h"
#include "web/viewer_commands.h"
#include "web/viewer_stream.h"

namespace web {

class WebSocketViewer : public std::enable_shared_from_this<WebSocketViewer> {
 public:
  WebSocketViewer(TlsStream&& stream, EndpointContext& context, std::shared_ptr<asio::ssl::context> tls,
                  std::string cookie, ViewerSlot slot);
  void Run(Request&& request);

 private:
  enum class Mode { Waiting, Streaming, Standby };

  void OnAccept(beast::error_code ec);
  void Read();
  void OnRead(beast::error_code ec);
  void HandleText(std::string_view text);
  void HandleAcknowledgement(std::span<const std::uint8_t> bytes);
  void Carry(const ViewerCommand& command);
  void StartStream(const ViewerCommand& command);
  void StartStandby();
  // Ends a standby without motion, as the phone's "STREAM" does.
  void EndStandby();
  void Select(int camera);

  // Text messages go out before the next record; records in the order they were prepared.
  void SendText(std::string json);
  void SendError(std::string_view text);
  void Pump();
  void OnWrite(beast::error_code ec, bool text);
  // Ends a viewer whose write has waited for the send time-out; looks at the session too.
  void WatchSends();
  void RecordsSent();

  // The frame loop: the pace's interval from the lag, then the following frames.
  void ScheduleFrame();
  void OnFrameTime(std::uint64_t loop);
  void OnMotionTime(std::uint64_t loop);
  // False (and the viewer ends) when the cookie's session has ended.
  bool SessionGoesOn();
  void End(websocket::close_code code, std::string_view reason);
  void Close();

  EndpointContext& context_;
  std::shared_ptr<asio::ssl::context> tls_;
  websocket::stream<TlsStream> ws_;
  Request request_;
  const std::string cookie_;
  ViewerSlot slot_;
  ViewerStream stream_;
  beast::flat_buffer readBuffer_;
  std::deque<std::string> texts_;
  bool writing_ = false;
  bool recordsPending_ = false;
  bool ended_ = false;
  // Set by End while a message is being written: the close follows it.
  std::optional<websocket::close_reason> closing_;
  std::chrono::steady_clock::time_point writeStartedAt_;
  asio::steady_timer sendWatch_;
  asio::steady_timer frameTimer_;
  Mode mode_ = Mode::Waiting;
  // Changes whenever the frame loop or the motion watch starts or stops: a wait of an older
  // one does nothing when it ends.
  std::uint64_t loop_ = 0;
  // The pace's interval before the frames being encoded, as the cameras are told.
  std::uint32_t interval_ = kReferenceInterval;
  std::uint64_t sessionGeneration_ = 0;
  std::chrono::steady_clock::time_point sessionCheckedAt_;
};

}  // namespace web
