#include "web/mjpeg_stream.h"

#include <array>

#include "web/http_headers.h"

namespace web {

namespace {

constexpr std::string_view kBoundary = "orveloframe";
constexpr auto kLookAgain = std::chrono::milliseconds(20);

}  // namespace

MjpegStream::MjpegStream(TlsStream&& stream, EndpointContext& context, std::shared_ptr<asio::ssl::context> tls,
                         const PictureRequest& picture, ViewerSlot slot)
    : context_(context),
      tls_(std::move(tls)),
      stream_(std::move(stream)),
      slot_(std::move(slot)),
      picture_(picture),
      coder_(context.source, picture, kMjpegIntervalMs),
      timer_(stream_.get_executor()) {}

void MjpegStream::Run(Request&& request) {
  header_ = http::response<http::empty_body>{http::status::ok, request.version()};
  header_.set(http::field::content_type, "multipart/x-mixed-replace; boundary=" + std::string(kBoundary));
  AddSecurityHeaders(header_.base(), request[http::field::host], false);
  header_.keep_alive(false);
  beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(context_.options.sendTimeoutMs));
  http::async_write_header(stream_, serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->Stop();
    beast::get_lowest_layer(self->stream_).expires_never();
    self->stream_.async_read_some(asio::buffer(&self->probe_, 1),
                                  [self](beast::error_code, std::size_t) { self->Stop(); });
    self->OnTick();
  });
}

void MjpegStream::WaitUntil(std::chrono::steady_clock::time_point when) {
  if (stopped_) return;
  timer_.expires_at(when);
  timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->OnTick();
  });
}

void MjpegStream::OnTick() {
  if (stopped_) return;
  const auto now = std::chrono::steady_clock::now();
  const PictureCoder::Coded coded = coder_.Encode(sentSequence_, [this] { return context_.stopping.load(); });
  // No new picture yet: looked for again soon, so a picture goes out close to its arrival.
  if (coded.jpeg.empty()) return WaitUntil(now + kLookAgain);
  const std::span<const std::uint8_t> jpeg = coded.jpeg;
  sentSequence_ = coded.sequence;
  lastSent_ = now;
  partHeader_ = "--" + std::string(kBoundary) + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                std::to_string(jpeg.size()) + "\r\n\r\n";
  static constexpr std::string_view kPartEnd = "\r\n";
  const std::array<asio::const_buffer, 3> part = {asio::buffer(partHeader_), asio::buffer(jpeg.data(), jpeg.size()),
                                                  asio::buffer(kPartEnd.data(), kPartEnd.size())};
  beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(context_.options.sendTimeoutMs));
  asio::async_write(stream_, part, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->OnWritten(ec);
  });
}

void MjpegStream::OnWritten(beast::error_code ec) {
  if (ec) return Stop();
  beast::get_lowest_layer(stream_).expires_never();
  WaitUntil(std::max(lastSent_ + std::chrono::milliseconds(kMjpegIntervalMs), std::chrono::steady_clock::now()));
}

void MjpegStream::Stop() {
  if (stopped_) return;
  stopped_ = true;
  timer_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(stream_).socket().close(ignored);
}

}  // namespace web
