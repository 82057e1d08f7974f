// The plain TurboJPEG encode and decode that the benchmarks measure the program's code against.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "imaging/picture.h"

namespace bench {

// The plain TurboJPEG call, handle and worst-case buffer made once, as a careful caller would.
class BareJpeg {
 public:
  BareJpeg(int width, int height)
      : compressor_(tjInitCompress()), decompressor_(tjInitDecompress()),
        capacity_(tjBufSize(width, height, TJSAMP_420)),
        buffer_(tjAlloc(static_cast<int>(capacity_))) {}
  ~BareJpeg() {
    tjFree(buffer_);
    tjDestroy(compressor_);
    tjDestroy(decompressor_);
  }
  unsigned long Encode(const imaging::Picture& picture, int quality) {
    unsigned long size = capacity_;
    tjCompress2(compressor_, picture.Bits(), picture.Width(), 0, picture.Height(), TJPF_BGR,
                &buffer_, &size, TJSAMP_420, quality, TJFLAG_NOREALLOC);
    return size;
  }
  void Decode(const std::vector<std::uint8_t>& jpeg, imaging::Picture& into) {
    tjDecompress2(decompressor_, jpeg.data(), jpeg.size(), into.Bits(), into.Width(), 0,
                  into.Height(), TJPF_BGR, 0);
  }
  const std::uint8_t* Bytes() const { return buffer_; }

 private:
  tjhandle compressor_;
  tjhandle decompressor_;
  unsigned long capacity_;
  unsigned char* buffer_;
};

}  // namespace bench
