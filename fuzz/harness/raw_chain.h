// An independent reading of a file's page chain straight from its bytes, used as the oracle
// that the entry points are checked against. It follows the format's own rule: the next header
// starts 128 + dataSize + extraSize + thumbRowBytes * thumbRows bytes after this one (32-bit
// wrapping sum), and the chain ends where 128 bytes with a signature cannot be read, or with a
// page whose next header would not lie behind it (sizes below a header's length, or an end at
// or beyond 4 GiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scratch.h"

namespace faxfuzz {

struct RawPage {
  std::uint32_t position;  // offset of the header
  std::uint32_t size;      // bytes to the next header, wrapped to 32 bits
};

// The pages of file, at most limit of them (callers that ask for "the last page" stop at 32767).
std::vector<RawPage> RawChain(const Bytes& file, std::size_t limit = 32767);

// True when a complete header with a signature starts at position.
bool RawHeaderAt(const Bytes& file, std::uint64_t position);

// Little-endian fields straight from the file's bytes.
std::uint16_t RawLe16(const Bytes& file, std::uint64_t position);
std::uint32_t RawLe32(const Bytes& file, std::uint64_t position);

// True when every page starts after the one before it, no size wraps around, and each page's
// body ends within the file: the shape of every file that writers of the format produce. Checks
// that depend on pages not overlapping apply to such chains only.
bool IsOrderly(const Bytes& file, const std::vector<RawPage>& chain);

// True when every page is at least a header long and its end lies below 4 GiB, so that each page
// lies behind the one before it and the end of the chain behind all of them (bodies may run past
// the end of the file).
bool RunsForward(const std::vector<RawPage>& chain);

}  // namespace faxfuzz
