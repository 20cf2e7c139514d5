// An image file open for reading, closed on every path, and how many bytes it has left: the
// readers compare what a header claims with what the file can hold before they allocate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace faxpage::io {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for reading in binary mode; null with the system's reason in error.
FilePtr OpenForReading(const std::string& path, std::string* error);

// Opens path for writing (replacing it); null with the system's reason in error.
FilePtr OpenForWriting(const std::string& path, std::string* error);

// Closes a file being written and says whether everything reached it: a full disk may only
// show when the last buffer is flushed on closing. False with the system's reason in error.
bool CloseWritten(FilePtr file, std::string* error);

// The bytes from file's position to its end, or nullopt when that cannot be known (a pipe).
std::optional<std::uint64_t> BytesLeft(std::FILE* file);

// The whole size of the file at path, or nullopt when it is no regular file.
std::optional<std::uint64_t> FileSize(const std::string& path);

}  // namespace faxpage::io
