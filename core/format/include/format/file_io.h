// Positioned transfers on a host file handle, shared by the page chain and the entry points.
// Positions are 32-bit and kept unsigned, so that sums of page sizes wrap in a defined way.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"

// Seeks to an absolute position. True when the handle got there: after a failed seek the handle
// stays where it was, and a transfer that followed would move bytes at the wrong place.
inline bool SeekTo(FileHandle handle, std::uint32_t position) {
  return static_cast<std::uint32_t>(hostSeek(handle, static_cast<std::int32_t>(position),
                                             host_seek::kFromStart)) == position;
}

// True when a read of count bytes at the current position delivered all of them.
inline bool ReadExactly(FileHandle handle, void* buffer, std::uint32_t count) {
  return hostRead(handle, buffer, static_cast<std::int32_t>(count)) ==
         static_cast<std::int32_t>(count);
}

// True when a write of count bytes at the current position reported all of them.
inline bool WriteExactly(FileHandle handle, const void* buffer, std::uint32_t count) {
  return hostWrite(handle, buffer, static_cast<std::int32_t>(count)) ==
         static_cast<std::int32_t>(count);
}
