#include "faxpage-io/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace faxpage::io {

FilePtr OpenForReading(const std::string& path, std::string* error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) *error = std::strerror(errno);
  return file;
}

FilePtr OpenForWriting(const std::string& path, std::string* error) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) *error = std::strerror(errno);
  return file;
}

bool CloseWritten(FilePtr file, std::string* error) {
  // The last buffer is flushed here, before closing, so that the reason of a failure is still
  // in errno; an earlier write that failed leaves the stream's error flag set.
  errno = 0;
  const bool flushed = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  int cause = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (flushed && closed) return true;
  if (cause == 0) cause = errno;
  *error = std::strerror(cause != 0 ? cause : EIO);
  return false;
}

std::optional<std::uint64_t> BytesLeft(std::FILE* file) {
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const long position = std::ftell(file);
  if (position < 0 || position > info.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size - position);
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace faxpage::io
