// The bytes of a stream that cannot seek (a pipe, a socket, a terminal) held in a file that
// can: an unlinked temporary file in the system's temporary folder, gone as soon as the last
// descriptor of it closes. FaxFile::OpenDescriptor makes one for such a stream itself; programs
// that must also hand the bytes to other readers by name (image readers, say) make their own.
// And the copies the other way, of a finished file out to a stream (standard output, say).
#pragma once

#include <string>

#include "faxpage/export.h"

namespace faxpage {

class FAXPAGE_API StreamCopy {
 public:
  // Reads descriptor to its end into a new temporary file. Throws Error(kReadFailed) with the
  // system's cause when the stream reports an error, kCreateFailed or kWriteFailed when the
  // temporary file cannot be made or written.
  static StreamCopy Read(int descriptor);
  // Opens the named stream (a named pipe, /dev/stdin under a pipeline) and reads it as Read
  // does. Throws Error(kOpenFailed) with the system's cause when it cannot be opened.
  static StreamCopy Open(const std::string& path);

  StreamCopy(StreamCopy&& other) noexcept;
  StreamCopy& operator=(StreamCopy&& other) noexcept;
  StreamCopy(const StreamCopy&) = delete;
  StreamCopy& operator=(const StreamCopy&) = delete;
  ~StreamCopy();

  // A name that opens the copy (for reading or writing) while the object lives.
  const std::string& path() const { return path_; }
  int descriptor() const { return descriptor_; }

 private:
  explicit StreamCopy(int descriptor);
  int descriptor_ = -1;
  std::string path_;
};

// A name that opens the file behind the open descriptor anew ("/proc/self/fd/N"), at offset 0
// and with a position of its own, while the descriptor stays open.
FAXPAGE_API std::string DescriptorPath(int descriptor);

// Copies from's bytes, from its position to its end, to to, going on after interrupted and
// partial reads and writes. Throws Error(kReadFailed, "reading: ...") or
// Error(kWriteFailed, "writing: ...") with the system's cause (a reader that went away
// included).
FAXPAGE_API void CopyStream(int from, int to);

// Copies the whole file at path to the descriptor as CopyStream does. Throws
// Error(kOpenFailed) with the system's cause when the file cannot be opened.
FAXPAGE_API void CopyFileToDescriptor(const std::string& path, int to);

}  // namespace faxpage
