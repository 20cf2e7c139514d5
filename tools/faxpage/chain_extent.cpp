#include "chain_extent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "file_descriptor.h"

namespace faxpage {
namespace {

constexpr std::uint32_t kHeaderSize = 128;
constexpr std::uint64_t kPositionLimit = std::uint64_t{1} << 32;  // positions are 32 bits

std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The page size a header records (header, data, extra block, thumbnail), as the module adds it
// up: in 32 bits, wrapping.
std::uint32_t RecordedPageSize(const std::uint8_t* header) {
  const std::uint32_t thumbnail = std::uint32_t{header[113]} * header[114];
  return thumbnail + Le32(header + 105) + Le32(header + 116) + kHeaderSize;
}

bool HasSignature(const std::uint8_t* header) {
  return header[0] == 0x0B && header[1] == 0x23 && (header[2] == 0x64 || header[2] == 0xC8);
}

// Reads exactly size bytes at offset; false at the end of the file or on an error (errno set
// for an error, 0 at the end).
bool ReadAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteZeros(int fd, std::uint64_t from, std::uint64_t to) {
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

std::optional<ChainExtent> MeasureChain(const std::string& path, std::string* error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    *error = ErrnoText();
    return std::nullopt;
  }
  ChainExtent extent;
  extent.fileSize = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t position = 0;
  std::uint8_t header[kHeaderSize];
  while (position < kPositionLimit) {
    if (!ReadAt(fd.get(), header, kHeaderSize, position)) {
      if (errno != 0) {
        *error = "reading: " + ErrnoText();
        return std::nullopt;
      }
      break;
    }
    if (!HasSignature(header)) break;
    const std::uint32_t size = RecordedPageSize(header);
    if (size < kHeaderSize || position + size >= kPositionLimit) {
      // The chain goes no further forward: this page claims the rest of the file.
      extent.chainEnd = std::max(extent.fileSize, position + kHeaderSize);
      return extent;
    }
    position += size;
  }
  extent.chainEnd = position;
  return extent;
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
