// A run killed in the middle of a record (power loss, kill -9, a full disk) leaves a torn last
// record; a later run appending after it would be unreachable for the player. Before a run
// appends, the bytes after the file's last whole record are cut off. Nothing else is cut: a
// damaged stretch earlier in the file (copied in, written by another program, a disk error)
// stays where it is with every whole record after it.
#pragma once

#include <cstdint>

namespace dvr {

// True when the file's last bytes are plainly the end of a whole record: a JPEG end marker and
// three time bytes, reached from a record beginning in the last 128 KiB whose lengths end
// exactly at the end of the file. The file must be open for reading as `fd`.
bool TailLooksWhole(int fd, std::int64_t size);

// Cuts the file open as `fd` (for reading and writing) back to the end of its last whole
// record when its tail is not whole; the file is scanned only then. Returns the bytes cut off
// (0 when none), or -1 when the file could not be examined or cut.
std::int64_t RepairTornTail(int fd);

}  // namespace dvr
