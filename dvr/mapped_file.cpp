#include "dvr/mapped_file.h"

#include <sys/mman.h>

namespace dvr {

MappedFile::MappedFile(int fd, std::int64_t size) {
  if (size <= 0) {
    mapped_ = size == 0;
    return;
  }
  void* map = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return;
  madvise(map, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  bytes_ = static_cast<const std::uint8_t*>(map);
  size_ = size;
  mapped_ = true;
}

MappedFile::~MappedFile() {
  if (bytes_ != nullptr) munmap(const_cast<std::uint8_t*>(bytes_), static_cast<std::size_t>(size_));
}

}  // namespace dvr
