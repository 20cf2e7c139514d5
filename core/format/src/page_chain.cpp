#include "format/page_chain.h"

#include "format/file_io.h"

namespace {

// What a read of one header at the current position delivered.
ChainStep ReadHeaderHere(FileHandle handle, PageHeader& header) {
  const std::int32_t got = hostRead(handle, &header, kPageHeaderSize);
  if (got < 0) return ChainStep::kReadError;
  if (got == 0) return ChainStep::kEndOfFile;
  if (got != static_cast<std::int32_t>(kPageHeaderSize)) return ChainStep::kShortTail;
  return HasPageSignature(header) ? ChainStep::kPage : ChainStep::kBadSignature;
}

// Reads one header at the current position; true when 128 bytes with a signature arrived.
bool ReadValidHeader(FileHandle handle, PageHeader& header) {
  return ReadHeaderHere(handle, header) == ChainStep::kPage;
}

}  // namespace

ChainStep ReadChainStep(FileHandle handle, std::uint32_t position, PageHeader& header) {
  if (!SeekTo(handle, position)) return ChainStep::kReadError;
  return ReadHeaderHere(handle, header);
}

ChainStep ForwardFrom(std::uint32_t position, std::uint32_t size) {
  // Below 128 bytes the 32-bit sum of the header's sizes wrapped around: the next "header"
  // would overlap this one or be this one again.
  if (size < kPageHeaderSize) return ChainStep::kNotForward;
  // The next header must start below 4 GiB; at or beyond it the position wraps to the pages in
  // front.
  if (size > UINT32_MAX - position) return ChainStep::kPast4GiB;
  return ChainStep::kPage;
}

ChainStep StepToNextPage(FileHandle handle, const ChainPage& page, ChainPage& next) {
  const ChainStep forward = ForwardFrom(page.position, page.size);
  if (forward != ChainStep::kPage) return forward;
  const std::uint32_t position = page.position + page.size;
  const ChainStep step = ReadChainStep(handle, position, next.header);
  if (step == ChainStep::kPage) {
    next.position = position;
    next.size = PageSize(next.header);
  }
  return step;
}

ChainWalk WalkChain(FileHandle handle, std::int32_t wanted) {
  ChainWalk walk;
  // Without the starting position every position reported would be wrong, and callers write
  // at them: a walk that cannot learn where it starts fails like one without a first page.
  const std::int32_t here = hostSeek(handle, 0, host_seek::kFromCurrent);
  if (here == -1) return walk;
  walk.current.position = static_cast<std::uint32_t>(here);
  if (ReadHeaderHere(handle, walk.current.header) != ChainStep::kPage) return walk;
  walk.found = true;
  walk.current.size = PageSize(walk.current.header);
  walk.reached = 1;

  while (wanted > walk.reached) {
    ChainPage next;
    const ChainStep step = StepToNextPage(handle, walk.current, next);
    if (step != ChainStep::kPage) {
      walk.end = step;
      SeekTo(handle, walk.current.position + walk.current.size);  // the end of the last page
      break;
    }
    walk.previousPosition = walk.current.position;
    walk.previousSize = walk.current.size;
    walk.current = next;
    ++walk.reached;
  }
  return walk;
}

std::int32_t WalkPages(FileHandle handle, PageDescription* description, std::int32_t* pageNumber,
                       std::int32_t* previousPosition, std::int32_t* previousSize,
                       std::int32_t* currentPosition, std::int32_t* currentSize) {
  const ChainWalk walk = WalkChain(handle, *pageNumber);
  if (!walk.found) return format_status::kNotFaxFile;
  if (description != nullptr) *description = DescribePage(walk.current.header);
  *pageNumber = walk.reached;
  if (previousPosition != nullptr)
    *previousPosition = static_cast<std::int32_t>(walk.previousPosition);
  if (previousSize != nullptr) *previousSize = static_cast<std::int32_t>(walk.previousSize);
  if (currentPosition != nullptr)
    *currentPosition = static_cast<std::int32_t>(walk.current.position);
  if (currentSize != nullptr) *currentSize = static_cast<std::int32_t>(walk.current.size);
  return 1;
}

ChainTail FollowToLastPage(FileHandle handle, const ChainPage& page) {
  ChainTail tail;
  tail.last = page;
  for (;;) {
    ChainPage next;
    const ChainStep step = StepToNextPage(handle, tail.last, next);
    if (step == ChainStep::kReadError) {
      tail.readFailed = true;
      return tail;
    }
    if (step != ChainStep::kPage) {
      tail.end = step;
      return tail;
    }
    tail.last = next;
    ++tail.pagesAfter;
  }
}

bool ChainEndsAt(FileHandle handle, std::uint32_t position) {
  PageHeader header;
  const ChainStep step = ReadChainStep(handle, position, header);
  return step != ChainStep::kPage && step != ChainStep::kReadError;
}

bool WritePageHeader(FileHandle handle, std::uint32_t position, const PageHeader& header) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
  constexpr std::uint32_t kSignatureSize = sizeof header.signature;
  if (!SeekTo(handle, position + kSignatureSize) ||
      !WriteExactly(handle, bytes + kSignatureSize, kPageHeaderSize - kSignatureSize)) {
    return false;
  }
  return SeekTo(handle, position) && WriteExactly(handle, bytes, kSignatureSize);
}

std::int32_t AdjustPageCounts(FileHandle handle, std::uint32_t startPosition,
                              std::uint32_t byteLimit, std::int32_t setMode, std::int32_t value) {
  // Each header is written back only where it was read: the seeks are checked, since after a
  // failed one the write would land on the bytes behind the header, inside a page's data.
  std::uint32_t position = startPosition;
  const bool started = SeekTo(handle, position);
  if (byteLimit == 0 || !started) return 1;

  // Where the run ends, in 64 bits: start and limit may add up to 4 GiB or more. Every header
  // patched lies at least 128 bytes behind the one before, so the loop ends after at most
  // byteLimit / 128 headers whatever the file contains.
  const std::uint64_t end = std::uint64_t{startPosition} + byteLimit;
  for (;;) {
    PageHeader header;
    if (!ReadValidHeader(handle, header)) break;
    // Below a header's length the sizes wrapped around: the next header cannot be found from
    // them, and patching on would visit this header again or walk backwards.
    const std::uint32_t size = PageSize(header);
    const ChainStep forward = ForwardFrom(position, size);
    if (forward == ChainStep::kNotForward) break;

    const std::uint32_t count =
        setMode != 0 ? static_cast<std::uint32_t>(value)
                     : LoadLe16(header.pageCount) + static_cast<std::uint32_t>(value);
    StoreLe16(header.pageCount, count);
    if (!SeekTo(handle, position)) break;
    hostWrite(handle, &header, kPageHeaderSize);

    // A page that ends at or beyond 4 GiB has no header behind it that a position can name.
    if (forward == ChainStep::kPast4GiB) break;
    const std::uint64_t next = std::uint64_t{position} + size;
    if (next >= end) break;
    position = static_cast<std::uint32_t>(next);
    if (!SeekTo(handle, position)) break;
  }
  return 1;
}
