// Reading a damaged file by position.
#include "damaged_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "faxpage/error.h"
#include "file_state.h"
#include "system_cause.h"

namespace faxpage {

DamagedFile::DamagedFile(const std::string& path) {
  ClearSystemCause();
  if (!file_.Open(path.c_str(), host_open::kBinary, host_open::kModeRead))
    throw Error(ErrorCode::kOpenFailed, "cannot open the file", SystemCause());
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) throw Error(ErrorCode::kOpenFailed, "cannot tell the size of the file", error);
  size_ = bytes;
}

std::vector<std::uint8_t> DamagedFile::Read(std::uint64_t offset, std::uint64_t count) const {
  std::vector<std::uint8_t> bytes;
  if (offset >= size_) return bytes;
  count = std::min(count, size_ - offset);
  ReadFileAt(file_.handle(), offset, static_cast<std::size_t>(count), bytes);
  // The size is known, so fewer bytes than asked for are a failed read (or a file cut while it
  // is read), not the end of a page: a page made of them would be reported cut short.
  if (bytes.size() != count)
    throw Error(ErrorCode::kReadFailed, "a read from the file came back short");
  return bytes;
}

bool DamagedFile::ReadHeader(std::uint64_t position, PageHeader& header) const {
  if (position >= size_ || size_ - position < kPageHeaderSize) return false;
  const std::vector<std::uint8_t> bytes = Read(position, kPageHeaderSize);
  std::memcpy(&header, bytes.data(), kPageHeaderSize);
  return HasPageSignature(header);
}

}  // namespace faxpage
