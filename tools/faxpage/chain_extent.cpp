/*
 * Finds where a fax file's chain of pages ends and deals with bytes beyond that end. MeasureChain
 * has to run before a page is deleted and its result be kept; after the deletion ClearVacatedBytes
 * measures again and cuts off or zeroes what lies between the two ends. FindPageHeaderAfter works
 * apart from them, scanning raw bytes from a given offset.
 */
#include "chain_extent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "file_descriptor.h"

namespace faxpage {
namespace {

constexpr std::uint32_t kHeaderSize = 128;

std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool HasSignature(const std::uint8_t* header) {
  return header[0] == 0x0B && header[1] == 0x23 && (header[2] == 0x64 || header[2] == 0xC8);
}

bool WriteZeros(int fd, std::uint64_t from, std::uint64_t to) {
  // Needs from <= to, since the difference is unsigned. With at most 64 KiB per write, 150000
  // bytes go out as 65536, 65536 and 18928; a short write just moves from on by what was written.
  const std::vector<std::uint8_t> zeros(std::min<std::uint64_t>(to - from, 1 << 16), 0);
  while (from < to) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(to - from, zeros.size()));
    const ssize_t written = ::pwrite(fd, zeros.data(), chunk, static_cast<off_t>(from));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    from += static_cast<std::uint64_t>(written);
  }
  return true;
}

}  // namespace

// An empty result with error empty means no header was found; with a text in error, the open or a
// read failed.
std::optional<StrayHeader> FindPageHeaderAfter(const std::string& path, std::uint64_t from,
                                               std::string* error) {
  error->clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = ErrnoText();
    return std::nullopt;
  }
  // Blocks that overlap by a header less one byte, so that every header lies whole in one.
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::uint8_t> block(kBlock + kHeaderSize);
  for (std::uint64_t start = from;; start += kBlock) {
    std::size_t got = 0;
    while (got < block.size()) {
      const ssize_t n = ::pread(fd.get(), block.data() + got, block.size() - got,
                                static_cast<off_t>(start + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = ErrnoText();
        return std::nullopt;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A full block has 128 bytes behind its last candidate, so a header cut short below can only
    // mean the end of the file.
    const std::size_t candidates = std::min(got, kBlock);
    for (std::size_t at = 0; at < candidates; ++at) {
      const std::uint8_t* header = block.data() + at;
      const std::size_t left = got - at;
      if (header[0] != 0x0B || left < 3 || !HasSignature(header)) continue;
      const std::uint64_t offset = start + at;
      if (left < kHeaderSize) return StrayHeader{offset, false};
      // A header at 1000 must hold 1128 at byte 89, the offset right behind itself; otherwise the
      // signature counts as chance bytes and the scan goes on. The offset is compared in 32 bits,
      // so it wraps beyond 4 GiB.
      if (Le32(header + 89) == static_cast<std::uint32_t>(offset + kHeaderSize)) {
        return StrayHeader{offset, true};
      }
    }
    if (got < block.size()) return std::nullopt;
  }
}

std::optional<ChainExtent> MeasureChain(const std::string& path, std::string* error) {
  try {
    const FaxFile file = FaxFile::Open(path);
    const ChainReport& chain = file.chain();
    const PageInfo& last = file.pages().back();
    ChainExtent extent;
    extent.fileSize = chain.fileSize;
    if (chain.end == ChainEnd::kReadError) {
      *error = "reading behind page " + std::to_string(last.number) + " failed";
      return std::nullopt;
    }
    // A last page that does not run forward claims the rest of the file.
    extent.chainEnd = chain.end == ChainEnd::kNotForward || chain.end == ChainEnd::kPast4GiB
                          ? std::max(extent.fileSize, std::uint64_t{last.position} + kHeaderSize)
                          : std::uint64_t{last.position} + last.size;
    return extent;
  } catch (const Error& failure) {
    *error = failure.what();
    return std::nullopt;
  }
}

bool ClearVacatedBytes(const std::string& path, const ChainExtent& before, std::string* error) {
  const auto after = MeasureChain(path, error);
  if (!after) return false;
  if (after->chainEnd >= before.chainEnd) return true;  // nothing was vacated
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = "clearing the deleted page's bytes: " + ErrnoText();
    return false;
  }
  // If nothing lay behind the old chain the file is cut, else the bytes behind it stay in place
  // and only the gap is zeroed. When the end moves from 9000 to 6000, a file of 9000 bytes shrinks
  // to 6000, while one of 9500 gets zeros from 6000 to 8999. ftruncate is skipped when the chain
  // reaches the file's end or past it, as it could lengthen the file.
  const bool done = before.fileSize <= before.chainEnd
                        ? after->chainEnd >= after->fileSize ||
                              ::ftruncate(fd.get(), static_cast<off_t>(after->chainEnd)) == 0
                        : WriteZeros(fd.get(), after->chainEnd, before.chainEnd);
  if (!done) {
    *error = "clearing the deleted page's bytes: " + ErrnoText();
    return false;
  }
  return true;
}

}  // namespace faxpage
