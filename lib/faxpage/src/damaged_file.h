// A file opened for recovery: read only, by 64-bit position, whatever its content; its size is
// taken once. The format's positions end at 4 GiB, but a copy that inserted bytes may have
// shifted whole pages behind it, so the bytes there are read too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/page_header.h"
#include "host/host_file.h"

namespace faxpage {

class DamagedFile {
 public:
  // Opens path for reading. Throws Error(kOpenFailed).
  explicit DamagedFile(const std::string& path);
  // The file's size in bytes.
  std::uint64_t size() const { return size_; }
  // The bytes from offset up to offset + count or the end of the file, whichever comes first.
  // Throws Error(kReadFailed) when a read reports an error or comes back short.
  std::vector<std::uint8_t> Read(std::uint64_t offset, std::uint64_t count) const;
  // The 128 bytes at position as a header; false when fewer than 128 bytes lie there or they
  // carry no page signature. Throws like Read.
  bool ReadHeader(std::uint64_t position, PageHeader& header) const;

 private:
  HostFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace faxpage
