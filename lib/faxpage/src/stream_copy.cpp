// Streams held in unlinked temporary files (see faxpage/stream_copy.h).
#include "faxpage/stream_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "descriptor.h"
#include "faxpage/error.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// A new temporary file, already unlinked, in the system's temporary folder (TMPDIR).
Descriptor UnlinkedTemporary() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  ClearSystemCause();
#ifdef O_TMPFILE
  Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (unnamed.get() >= 0) return unnamed;
#endif
  std::string pattern = (folder / "faxpage-stream-XXXXXX").string();
  ClearSystemCause();
  Descriptor named(::mkstemp(pattern.data()));
  if (named.get() < 0) {
    const std::error_code cause = SystemCause();
    throw Error(ErrorCode::kCreateFailed,
                "cannot create a file in " + folder.string() + ": " + cause.message(), cause);
  }
  ::unlink(pattern.c_str());
  return named;
}

}  // namespace

std::string DescriptorPath(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

StreamCopy::StreamCopy(int descriptor)
    : descriptor_(descriptor), path_(DescriptorPath(descriptor)) {}

StreamCopy StreamCopy::Read(int descriptor) {
  Descriptor copy = UnlinkedTemporary();
  std::vector<char> buffer(1 << 16);
  while (true) {
    ClearSystemCause();
    const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const std::error_code cause = SystemCause();
      throw Error(ErrorCode::kReadFailed, "reading: " + cause.message(), cause);
    }
    if (got == 0) break;
    if (!WriteAll(copy.get(), buffer.data(), static_cast<std::size_t>(got))) {
      const std::error_code cause = SystemCause();
      throw Error(ErrorCode::kWriteFailed, "writing: " + cause.message(), cause);
    }
  }
  return StreamCopy(copy.release());
}

StreamCopy::StreamCopy(StreamCopy&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

StreamCopy& StreamCopy::operator=(StreamCopy&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(path_, other.path_);
  return *this;
}

StreamCopy::~StreamCopy() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace faxpage
