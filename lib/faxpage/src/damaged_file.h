// A file opened for recovery: read only, by position, whatever its content; its size is taken
// once and capped at 4 GiB, the reach of 32-bit positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_file.h"

namespace faxpage {

class DamagedFile {
 public:
  // Opens path for reading. Throws Error(kOpenFailed).
  explicit DamagedFile(const std::string& path);
  // Bytes that can be reached (the file's size, at most 4 GiB).
  std::uint64_t size() const { return size_; }
  FileHandle handle() const { return file_.handle(); }
  // The bytes from offset up to offset + count or the end of the file, whichever comes first.
  // Throws Error(kReadFailed) when a read reports an error or comes back short.
  std::vector<std::uint8_t> Read(std::uint64_t offset, std::uint64_t count) const;

 private:
  HostFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace faxpage
