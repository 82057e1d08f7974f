// /mjpeg: a camera's pictures as multipart JPEG for other programs (VLC, home automation), at
// the camera's own rate and at most ten a second, until the client goes. It counts as a viewer,
// and the camera is told it is watched ten times a second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "web/beast_types.h"
#include "web/endpoint_context.h"
#include "web/picture_request.h"

namespace web {

class MjpegStream : public std::enable_shared_from_this<MjpegStream> {
 public:
  MjpegStream(TlsStream&& stream, EndpointContext& context, std::shared_ptr<asio::ssl::context> tls,
              const PictureRequest& picture, ViewerSlot slot);
  void Run(Request&& request);

 private:
  void WaitUntil(std::chrono::steady_clock::time_point when);
  void OnTick();
  void OnWritten(beast::error_code ec);
  void Stop();

  EndpointContext& context_;
  std::shared_ptr<asio::ssl::context> tls_;
  TlsStream stream_;
  ViewerSlot slot_;
  PictureRequest picture_;
  PictureCoder coder_;
  http::response<http::empty_body> header_;
  http::response_serializer<http::empty_body> serializer_{header_};
  std::string partHeader_;
  asio::steady_timer timer_;
  // A read that ends when the client goes, so an idle camera does not keep a dead stream.
  char probe_ = 0;
  // The number of the last picture sent; 0 before the first.
  std::uint64_t sentSequence_ = 0;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point lastSent_{};
};

}  // namespace web
