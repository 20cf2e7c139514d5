#include "pagefile/page_chain.h"

#include "pagefile/file_io.h"

namespace {

// Reads one header at the current position; true when 128 bytes with a signature arrived.
bool ReadValidHeader(FileHandle handle, PageHeader& header) {
  return ReadExactly(handle, &header, kPageHeaderSize) && HasPageSignature(header);
}

}  // namespace

std::int32_t WalkPages(FileHandle handle, PageDescription* description, std::int32_t* pageNumber,
                       std::int32_t* previousPosition, std::int32_t* previousSize,
                       std::int32_t* currentPosition, std::int32_t* currentSize) {
  // Without the starting position every position reported would be wrong, and callers write
  // at them: a walk that cannot learn where it starts fails like one without a first page.
  const std::int32_t here = hostSeek(handle, 0, host_seek::kFromCurrent);
  if (here == -1) return status::kNotFaxFile;
  const auto start = static_cast<std::uint32_t>(here);
  PageHeader current;
  if (!ReadValidHeader(handle, current)) return status::kNotFaxFile;

  const std::int32_t wanted = *pageNumber;
  std::int32_t reached = 1;
  std::uint32_t position = start;
  std::uint32_t size = PageSize(current);
  std::uint32_t before = 0;
  std::uint32_t beforeSize = 0;

  while (wanted > reached) {
    const std::uint32_t next = position + size;
    SeekTo(handle, next);
    PageHeader candidate;
    if (!ReadValidHeader(handle, candidate)) {
      SeekTo(handle, next);  // the end of the last valid page
      break;
    }
    current = candidate;
    before = position;
    beforeSize = size;
    position = next;
    size = PageSize(current);
    ++reached;
  }

  if (description != nullptr) *description = DescribePage(current);
  *pageNumber = reached;
  if (previousPosition != nullptr) *previousPosition = static_cast<std::int32_t>(before);
  if (previousSize != nullptr) *previousSize = static_cast<std::int32_t>(beforeSize);
  if (currentPosition != nullptr) *currentPosition = static_cast<std::int32_t>(position);
  if (currentSize != nullptr) *currentSize = static_cast<std::int32_t>(size);
  return 1;
}

std::int32_t AdjustPageCounts(FileHandle handle, std::int32_t startPosition, std::int32_t byteLimit,
                              std::int32_t setMode, std::int32_t value) {
  // Each header is written back only where it was read: the seeks are checked, since after a
  // failed one the write would land on the bytes behind the header, inside a page's data.
  auto position = static_cast<std::uint32_t>(startPosition);
  const bool started = SeekTo(handle, position);
  if (byteLimit <= 0 || !started) return 1;

  // Unsigned from here on: every header patched takes at least 128 bytes off the limit, so the
  // loop ends after at most byteLimit / 128 headers whatever the file contains.
  std::uint32_t remaining = static_cast<std::uint32_t>(byteLimit);
  while (remaining > 0) {
    PageHeader header;
    if (!ReadValidHeader(handle, header)) break;
    // Sizes are signed 32-bit byte counts: one below a header's length (or negative) wrapped
    // around, and the next header cannot be found from it.
    const std::uint32_t size = PageSize(header);
    if (size < kPageHeaderSize || size > 0x7FFFFFFFu) break;

    const std::uint32_t count =
        setMode != 0 ? static_cast<std::uint32_t>(value)
                     : LoadLe16(header.pageCount) + static_cast<std::uint32_t>(value);
    StoreLe16(header.pageCount, count);
    if (!SeekTo(handle, position)) break;
    hostWrite(handle, &header, kPageHeaderSize);
    if (size >= remaining) break;
    position += size;
    if (!SeekTo(handle, position)) break;
    remaining -= size;
  }
  return 1;
}
