// Streams held in unlinked temporary files (see faxpage/stream_copy.h).
#include "faxpage/stream_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "descriptor_copy.h"
#include "faxpage/descriptor.h"
#include "faxpage/error.h"
#include "system_cause.h"

namespace faxpage {
namespace {

// A new temporary file, already unlinked, in the system's temporary folder (TMPDIR).
Descriptor UnlinkedTemporary() {
  const std::filesystem::path folder = TemporaryFolder();
  ClearSystemCause();
#ifdef O_TMPFILE
  // An O_TMPFILE file never has a name, so there is nothing to unlink. Where this open fails, for
  // instance on a file system without support for it, the named way below takes over.
  Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (unnamed.get() >= 0) return unnamed;
#endif
  std::string pattern = (folder / "faxpage-stream-XXXXXX").string();
  // The failed open above may have left its errno, which must not pass for mkstemp's.
  ClearSystemCause();
  Descriptor named(::mkstemp(pattern.data()));
  if (named.get() < 0)
    ThrowSystem(ErrorCode::kCreateFailed, "cannot create a file in " + folder.string() + ": ");
  ::unlink(pattern.c_str());
  return named;
}

// Opens path for reading, or throws Error(kOpenFailed) with the system's cause.
Descriptor OpenForReading(const std::string& path) {
  ClearSystemCause();
  Descriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (opened.get() < 0) ThrowSystem(ErrorCode::kOpenFailed, "");
  return opened;
}

constexpr CopyWords kStreamWords{"reading: ", "writing: "};

}  // namespace

// Descriptor 5 gives "/proc/self/fd/5", which means this file only within this process and while
// the descriptor stays open.
std::string DescriptorPath(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

StreamCopy::StreamCopy(int descriptor)
    : descriptor_(descriptor), path_(DescriptorPath(descriptor)) {}

// The temporary is released from copy only after CopyDescriptor returns, so a copy that throws
// leaves it with its Descriptor.
StreamCopy StreamCopy::Read(int descriptor) {
  Descriptor copy = UnlinkedTemporary();
  CopyDescriptor(descriptor, copy.get(), kStreamWords);
  return StreamCopy(copy.release());
}

StreamCopy StreamCopy::Open(const std::string& path) {
  const Descriptor stream = OpenForReading(path);
  return Read(stream.get());
}

void CopyStream(int from, int to) {
  CopyDescriptor(from, to, kStreamWords);
}

void CopyFileToDescriptor(const std::string& path, int to) {
  const Descriptor file = OpenForReading(path);
  CopyStream(file.get(), to);
}

// The -1 left in other keeps its destructor from closing the descriptor that moved here.
StreamCopy::StreamCopy(StreamCopy&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

// Swapping hands the old descriptor to other, whose destructor closes it; self-assignment changes
// nothing.
StreamCopy& StreamCopy::operator=(StreamCopy&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(path_, other.path_);
  return *this;
}

StreamCopy::~StreamCopy() {
  // The file has no name, so its storage is freed once the last descriptor on it closes.
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace faxpage
