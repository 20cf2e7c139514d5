// Clearing the bytes a deletion vacates behind the chain of pages.
#include "vacated_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "faxpage/error.h"

namespace faxpage_python {
namespace {

constexpr std::uint64_t kHeaderSize = 128;

// One open file descriptor, closed on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads errno, so call it straight after the system call that failed.
[[noreturn]] void Fail(const std::string& path) {
  throw faxpage::Error(
      faxpage::ErrorCode::kWriteFailed,
      path + ": clearing the deleted pages' bytes failed: " + std::strerror(errno));
}

}  // namespace

std::uint64_t ChainEnd(const faxpage::FaxFile& file, std::uint64_t fileSize) {
  // The file must hold at least one page, since back() on an empty list is undefined.
  const faxpage::PageInfo& last = file.pages().back();
  const faxpage::ChainEnd end = file.chain().end;
  // The last page's size can't give an end here, so the chain is taken to fill the file, and at
  // least its header: position 1000 with fileSize 0 gives 1128.
  if (end == faxpage::ChainEnd::kNotForward || end == faxpage::ChainEnd::kPast4GiB)
    return std::max(fileSize, std::uint64_t{last.position} + kHeaderSize);
  return std::uint64_t{last.position} + last.size;
}

void ClearVacatedBytes(const std::string& path, std::uint64_t newEnd, std::uint64_t oldEnd,
                       std::uint64_t oldFileSize) {
  // Nothing was vacated; going on could make ftruncate lengthen the file.
  if (newEnd >= oldEnd) return;
  const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(path);
  // No bytes follow the old chain, so cutting loses nothing behind it.
  if (oldFileSize <= oldEnd) {
    if (::ftruncate(fd.get(), static_cast<off_t>(newEnd)) != 0) Fail(path);
    return;
  }
  const std::vector<char> zeros(64 * 1024, 0);
  // From 1000 to 71536 this writes 65536 zeros, then 5000.
  for (std::uint64_t at = newEnd; at < oldEnd;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), oldEnd - at));
    const ssize_t written = ::pwrite(fd.get(), zeros.data(), count, static_cast<off_t>(at));
    if (written <= 0) Fail(path);
    // pwrite may write less than count, so the next round resumes where it stopped.
    at += static_cast<std::uint64_t>(written);
  }
}

}  // namespace faxpage_python
