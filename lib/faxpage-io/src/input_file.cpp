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
  const bool written = std::ferror(file.get()) == 0;
  const int savedErrno = errno;
  if (std::fclose(file.release()) != 0 || !written) {
    *error = std::strerror(written ? errno : savedErrno);
    return false;
  }
  return true;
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
