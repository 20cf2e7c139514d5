// Moving bytes of a page file towards its start in place, through a caller's buffer: what a
// deletion does with every page behind the deleted one.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"

// How a move ended.
enum class MoveOutcome : std::uint8_t { kMoved, kReadShort, kWriteShort };

// Copies count bytes from position from to position to (to below from), chunk by chunk in
// buffer (bufferSize bytes, at least 1). Every chunk is read before it is written and lands
// only below the bytes still to be read, so the source is never overwritten before it is read.
MoveOutcome MoveBytesDown(FileHandle handle, std::uint32_t from, std::uint32_t to,
                          std::uint32_t count, std::uint8_t* buffer, std::uint32_t bufferSize);
