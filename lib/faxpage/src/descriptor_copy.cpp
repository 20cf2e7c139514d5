// The descriptor copy loop (see descriptor_copy.h).
#include "descriptor_copy.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "descriptor.h"
#include "system_cause.h"

namespace faxpage {

std::uint64_t CopyDescriptor(int from, int to, const CopyWords& words) {
  std::vector<char> buffer(1 << 16);
  std::uint64_t copied = 0;
  while (true) {
    ClearSystemCause();
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(ErrorCode::kReadFailed, words.reading);
    }
    if (got == 0) return copied;
    ClearSystemCause();
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
      ThrowSystem(ErrorCode::kWriteFailed, words.writing);
    copied += static_cast<std::uint64_t>(got);
  }
}

std::string TemporaryFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : folder.string();
}

}  // namespace faxpage
