// The descriptor copy loop (see descriptor_copy.h).
#include "descriptor_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "faxpage/descriptor.h"
#include "system_cause.h"

namespace faxpage {

std::uint64_t CopyDescriptor(int from, int to, const CopyWords& words, std::uint64_t limit) {
  std::vector<char> buffer(1 << 16);
  std::uint64_t copied = 0;
  while (copied < limit) {
    ClearSystemCause();
    // Asking for no more than the limit leaves from's position exactly there, so that a second
    // call can go on from it, as WriteBackFrom does. A limit of 100000 gives requests of at most
    // 65536 and then, after a full read, 34464 bytes.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
    const ssize_t got = ::read(from, buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(ErrorCode::kReadFailed, words.reading);
    }
    if (got == 0) return copied;
    ClearSystemCause();
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
      ThrowSystem(ErrorCode::kWriteFailed, words.writing);
    // Counted only once the whole piece is written.
    copied += static_cast<std::uint64_t>(got);
  }
  return copied;
}

std::string TemporaryFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // A temporary folder that cannot be used yields /tmp rather than an exception.
  return ec ? std::string("/tmp") : folder.string();
}

}  // namespace faxpage
