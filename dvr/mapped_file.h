// The first bytes of an open file mapped for reading, for a walk over its records; unmapped
// with the object.
#pragma once

#include <cstdint>

namespace dvr {

class MappedFile {
 public:
  // Maps `size` bytes of `fd` from its start; a size of 0 maps nothing and counts as mapped.
  MappedFile(int fd, std::int64_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool Mapped() const { return mapped_; }
  const std::uint8_t* Bytes() const { return bytes_; }

 private:
  const std::uint8_t* bytes_ = nullptr;
  std::int64_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace dvr
