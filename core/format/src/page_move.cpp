/*
 * Shifts a byte range towards the file's start through the caller's buffer.
 */
#include "format/page_move.h"

#include <algorithm>

#include "format/file_io.h"

MoveOutcome MoveBytesDown(FileHandle handle, std::uint32_t from, std::uint32_t to,
                          std::uint32_t count, std::uint8_t* buffer, std::uint32_t bufferSize) {
  // Copying front to back overwrites no unread byte while to lies below from. A bufferSize of 0
  // would never shrink count; 10 bytes through 4 go as 4, 4, 2.
  while (count > 0) {
    const std::uint32_t chunk = std::min(count, bufferSize);
    if (!SeekTo(handle, from) || !ReadExactly(handle, buffer, chunk))
      return MoveOutcome::kReadShort;
    if (!SeekTo(handle, to) || !WriteExactly(handle, buffer, chunk))
      return MoveOutcome::kWriteShort;
    from += chunk;
    to += chunk;
    count -= chunk;
  }
  return MoveOutcome::kMoved;
}
