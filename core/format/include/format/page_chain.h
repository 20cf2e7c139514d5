// The chain of page headers: one step (what lies at a position), the walk built on it, and the
// page-count update. Everything here works on an open handle through the host's file services
// and reads or writes whole 128-byte headers only.
//
// A chain runs forward: every page is at least its own header long and ends below 4 GiB, so
// each header lies strictly behind the one before it. A page whose sizes say otherwise (they
// wrapped around in 32 bits, to 0 or to a position in front) is the last page of the chain:
// following it would visit the same pages again and again.
#pragma once

#include <cstdint>

#include "format/format_status.h"
#include "format/page_description.h"
#include "format/page_header.h"
#include "host/host_kernel.h"

// The page number callers pass to mean "the last page". A chain of more pages stops here.
inline constexpr std::int32_t kLastPageNumber = 32767;

// Byte limit with which a save brings the page counts of a file up to date: the pages whose
// headers start within the first 134,217,727 bytes get the new total, later ones keep theirs.
inline constexpr std::uint32_t kPageCountByteLimit = 0x7FFFFFF;

// What one step of the chain found, and so why a chain ends where it ends.
enum class ChainStep : std::uint8_t {
  kPage,          // 128 bytes with a signature: a page header
  kEndOfFile,     // no bytes at all: the file ends exactly there
  kShortTail,     // some bytes, fewer than a header
  kBadSignature,  // 128 bytes without a signature
  kReadError,     // the seek or the read reported an error: what lies there is unknown
  kNotForward,    // not read: the page before is shorter than its header (its sizes wrapped)
  kPast4GiB,      // not read: the page before ends at or beyond 4 GiB, where positions wrap
};

// One page of the chain: where its header starts, the header, and its size (bytes to the next
// header, PageSize of the header).
struct ChainPage {
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  PageHeader header{};
};

// Reads the header at position. kPage fills header; the other results leave it unspecified.
// Seeks there first; a failed seek is kReadError.
ChainStep ReadChainStep(FileHandle handle, std::uint32_t position, PageHeader& header);

// Whether a page of this size at this position leads on to a header behind it, and if not why:
// kPage when it does, else kNotForward or kPast4GiB.
ChainStep ForwardFrom(std::uint32_t position, std::uint32_t size);

// The step from page to the page behind it: kPage fills next, anything else says why the chain
// ends at page (nothing is read when page does not run forward).
ChainStep StepToNextPage(FileHandle handle, const ChainPage& page, ChainPage& next);

// The outcome of walking the chain towards a wanted page.
struct ChainWalk {
  bool found = false;        // false when the first header is short or lacks the signature
  std::int32_t reached = 0;  // number of the page reached (1-based)
  ChainPage current;         // the page reached
  std::uint32_t previousPosition = 0;  // and the one in front of it (0 for page 1)
  std::uint32_t previousSize = 0;
  ChainStep end = ChainStep::kPage;  // why the walk stopped before the wanted page; kPage
                                     // when it reached it
};

// Walks from the handle's current position to page wanted (1-based; 1 or less means the first
// page, beyond the end the last one), taking at most wanted - 1 steps. On return the handle
// sits just behind the reached page's header, or, when the chain ended before the wanted page,
// at the end of the last page (its position plus its size, in 32-bit arithmetic).
ChainWalk WalkChain(FileHandle handle, std::int32_t wanted);

// WalkChain for the entry points: stores the reached page number back into *pageNumber and the
// reached page's description, position and size and those of the page before it (0 for the
// first page) through the optional outputs. Returns 1, or format_status::kNotFaxFile (-9) when the
// first header is short or lacks the signature; then no output is written.
std::int32_t WalkPages(FileHandle handle, PageDescription* description, std::int32_t* pageNumber,
                       std::int32_t* previousPosition, std::int32_t* previousSize,
                       std::int32_t* currentPosition, std::int32_t* currentSize);

// The chain from one page to its last page, as far as it was followed.
struct ChainTail {
  bool readFailed = false;       // a read reported an error on the way: where the chain ends is
                                 // unknown, and the other fields are not to be used
  ChainPage last;                // the chain's last page
  std::uint32_t pagesAfter = 0;  // pages behind the first one
  ChainStep end = ChainStep::kEndOfFile;  // why the chain ends behind last
};

// Follows the chain from page to its last page, reading headers only, with no limit on the
// number of pages: it ends at the end of the file however the sizes are made up, since every
// step goes strictly forward. Unlike the walk it reports a read error instead of taking it for
// the end of the chain, so that a caller about to write behind the chain can refuse.
ChainTail FollowToLastPage(FileHandle handle, const ChainPage& page);

// True when the chain's end at position holds up to a second look: no page header can be read
// there, and the read reports no error. The walk takes a failed read for the end of the chain;
// read once more, a failing read reports itself, and a header found where the walk saw none
// shows that one of its reads failed. Callers about to write at the end of the chain (or to
// replace a file whose first header did not read) check it first.
bool ChainEndsAt(FileHandle handle, std::uint32_t position);

// Writes a page's header at position with its signature last: a write that comes back short
// leaves no signature behind, so the chain never takes a half-written header for a page. True
// when every byte was written where it belongs.
bool WritePageHeader(FileHandle handle, std::uint32_t position, const PageHeader& header);

// Rewrites pageCount in every header of the chain from startPosition on that starts before
// startPosition + byteLimit: setMode non-zero stores the low 16 bits of value, zero adds value
// in 16-bit arithmetic. Positions and the limit are unsigned 32-bit byte counts, so pages at or
// beyond 2 GiB, and pages of 2 GiB or more, are patched like any other; a limit of 0 patches
// nothing. Stops at the first short or unsigned header, and in front of a header whose sizes
// wrap around (a page size below 128 bytes), leaving it and what follows untouched; a page
// that ends at or beyond 4 GiB is patched and ends the run. Always returns 1.
std::int32_t AdjustPageCounts(FileHandle handle, std::uint32_t startPosition,
                              std::uint32_t byteLimit, std::int32_t setMode, std::int32_t value);
