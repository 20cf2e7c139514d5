// fltDeletePage: removes one page from a fax page file in place. The format has no directory,
// so a page is deleted by moving every later page up over it through one bounded transfer
// buffer, patching the absolute offsets and the page count of each header that moves, ending the
// chain at its new end and decrementing the page count of the headers in front. The last page
// asked for as -1 is removed by cutting the chain at its header instead.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/file_io.h"
#include "format/page_chain.h"
#include "format/page_header.h"
#include "format/page_move.h"
#include "host/host_file.h"
#include "host/host_kernel.h"
#include "host/host_memory.h"
#include "module/entry_points.h"
#include "module/status.h"

namespace {

// The request's page number that asks for the last page of the file.
constexpr std::int32_t kRequestLastPage = -1;

// Transfer buffer sizes tried, largest first, while the host is short of memory.
constexpr std::uint32_t kLargestBuffer = 32768;
constexpr std::uint32_t kSmallestBuffer = 1024;
constexpr std::uint32_t kBufferStep = 1024;

// How many zero bytes end the chain where it now stops. The host's file services cannot shorten
// a file, so the old bytes from the new end on stay in it; the walk only needs the first of them
// to break the signature. We clear a whole header's worth: whatever stood there (always the
// deleted page's own header when it was the last page, and an old page's header whenever the
// moved pages add up to the deleted page's size) then leaves no signature, sizes or offsets that
// a lenient reader or a repair tool could take for a page. 128 bytes never grow the file: when
// pages moved, the move has just read the deleted page's size (at least 128 bytes) beyond the
// new end, and when none moved, the deleted page's header is still there. Clearing the deleted
// page's size in full would mean trusting the recorded size of a last page whose body may be cut
// short, and could write gigabytes of zeros past the end of the file.
constexpr std::uint32_t kChainEndZeros = kPageHeaderSize;
static_assert(kChainEndZeros <= kSmallestBuffer);

// True when a page of this size at this position can be moved: it runs forward, that is it is
// at least a header long (a smaller size means the 32-bit sum of the header's sizes wrapped
// around, and its body length would wrap to some four billion bytes), and it ends before 32-bit
// positions wrap (past that point the chain would lead back into pages in front).
bool CanMove(const ChainPage& page) {
  return ForwardFrom(page.position, page.size) == ChainStep::kPage;
}

// Where the move left off: its status and the new end of the chain.
struct MoveResult {
  std::int32_t status = status::kSuccess;
  std::uint32_t end = 0;
};

// Moves the pages behind the deleted page (at position, delta bytes long) up by delta, header by
// header and body chunk by chunk. Each moved header gets its page count decremented and its two
// absolute offsets lowered by delta. Writes land only below the bytes still to be read, so every
// header read here is one that FollowToLastPage found.
MoveResult MovePagesUp(FileHandle handle, std::uint32_t position, std::uint32_t delta,
                       std::uint32_t pages, const HostMemory& buffer) {
  std::uint32_t to = position;
  for (std::uint32_t page = 0; page < pages; ++page) {
    PageHeader header;
    if (!SeekTo(handle, to + delta) || !ReadExactly(handle, &header, kPageHeaderSize))
      return {status::kShortRead, to};
    StoreLe16(header.pageCount, LoadLe16(header.pageCount) - 1u);
    StoreLe32(header.dataOffset, LoadLe32(header.dataOffset) - delta);
    StoreLe32(header.thumbOffset, LoadLe32(header.thumbOffset) - delta);
    if (!SeekTo(handle, to) || !WriteExactly(handle, &header, kPageHeaderSize))
      return {status::kShortWrite, to};
    to += kPageHeaderSize;

    const std::uint32_t body = PageSize(header) - kPageHeaderSize;
    switch (MoveBytesDown(handle, to + delta, to, body, buffer.as(), buffer.size())) {
      case MoveOutcome::kMoved:
        break;
      case MoveOutcome::kReadShort:
        return {status::kShortRead, to};
      case MoveOutcome::kWriteShort:
        return {status::kShortWrite, to};
    }
    to += body;
  }
  return {status::kSuccess, to};
}

// Removes the last page by breaking its signature: the file keeps its length and every page
// count stays as it was. The walk stops counting at page 32767, so when the chain goes on from
// there the true last page is found by following it to its end; cutting at page 32767 would
// drop every page behind it. The chain is followed from the page the walk reached in every case:
// the walk takes a read that fails for the end of the chain, and cutting there would make every
// page behind it unreachable; following it again reports such a read as -7 instead.
std::int32_t CutLastPage(FileHandle handle, const ChainPage& page) {
  const ChainTail tail = FollowToLastPage(handle, page);
  if (tail.readFailed) return status::kShortRead;
  // Unless the zero byte landed, the page is still there: report it rather than success.
  const std::uint8_t zero = 0;
  if (!SeekTo(handle, tail.last.position) || !WriteExactly(handle, &zero, 1))
    return status::kShortWrite;
  return status::kSuccess;
}

// True when a second page follows page 1, so that deleting page 1 leaves one.
bool SecondPageFollows(FileHandle handle, const ChainPage& first) {
  SeekTo(handle, first.position);
  const ChainWalk walk = WalkChain(handle, 2);
  return walk.found && walk.reached == 2;
}

// Deletes page by moving every later page over it.
std::int32_t DeleteByMoving(FileHandle handle, const ChainPage& page, bool firstPage) {
  // The deleted page and every page that will move are checked before the first write, so that
  // a bad size further down the chain is refused with the file untouched instead of sending the
  // move through gigabytes that are not there. A page whose sizes wrapped ends the chain, so
  // only the last page can be one that cannot move.
  const ChainTail tail = FollowToLastPage(handle, page);
  if (tail.readFailed) return status::kShortRead;
  // The first page was only deleted because a second one followed it. If the second read of
  // the chain no longer finds one (a read that came back short), going on would leave the file
  // without pages.
  if (firstPage && tail.pagesAfter == 0) return status::kLastPage;
  if (!CanMove(page) || !CanMove(tail.last)) return status::kImpossibleSize;

  const std::uint32_t position = page.position;
  const std::uint32_t delta = page.size;
  std::uint32_t end = 0;
  {
    // The transfer buffer: the largest of 32,768, 31,744, ... 1,024 bytes the host can lend.
    const HostMemory buffer = HostMemory::Largest(kLargestBuffer, kSmallestBuffer, kBufferStep);
    if (!buffer.IsHeld()) return status::kNoMemory;
    const MoveResult moved = MovePagesUp(handle, position, delta, tail.pagesAfter, buffer);
    if (moved.status != status::kSuccess) return moved.status;
    end = moved.end;
    std::memset(buffer.as(), 0, kChainEndZeros);
    if (!SeekTo(handle, end) || !WriteExactly(handle, buffer.as(), kChainEndZeros)) {
      // The zeros only matter where a header stands at the new end, and one does whenever the
      // deleted page was the last one (its own header) or the moved pages add up to its size
      // (an old page's header): then the chain would still go on behind its new end, and the
      // failure is reported before the counts in front are touched, as it is when what stands
      // there cannot be read. Anywhere else the chain already ends there, the pages have moved,
      // and the deletion is complete: a failure status would report a deletion that happened
      // as one that did not.
      if (!ChainEndsAt(handle, end)) return status::kShortWrite;
    }
  }
  // Every header in front of the deleted page, wherever in the 32-bit file positions it lies.
  AdjustPageCounts(handle, 0, position, 0, -1);
  return status::kSuccess;
}

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL fltDeletePage(DeleteRequest* request) {
  if (request->fileName == nullptr) return status::kNoFileName;
  const HostFile file(request->fileName, host_open::kBinary | host_open::kReadWrite,
                      host_open::kModeWrite);
  if (!file.IsOpen()) return status::kOpenFailed;
  const FileHandle handle = file.handle();

  const std::int32_t asked = request->pageNumber;
  const ChainWalk walk = WalkChain(handle, asked == kRequestLastPage ? kLastPageNumber : asked);
  if (!walk.found) return status::kNotFaxFile;
  if (asked == kRequestLastPage && walk.reached == 1) return status::kLastPage;
  if (asked > 0 && walk.reached < asked) return status::kNoSuchPage;
  if (asked == kRequestLastPage) return CutLastPage(handle, walk.current);

  // Requests of 0 and of negative numbers other than -1 reach page 1 as well.
  if (walk.reached == 1 && !SecondPageFollows(handle, walk.current)) return status::kLastPage;
  return DeleteByMoving(handle, walk.current, walk.reached == 1);
}
