// An open host file handle for tests, closed when it goes out of scope.
#pragma once

#include <string>

#include "host/host_kernel.h"

namespace faxtest {

class HostFile {
 public:
  explicit HostFile(const std::string& path, std::int32_t flags = host_open::kBinary,
                    std::int32_t mode = host_open::kModeRead)
      : handle_(hostOpen(path.c_str(), flags, mode)) {}
  ~HostFile() {
    if (handle_ >= 0) hostClose(handle_);
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  FileHandle handle() const { return handle_; }
  bool ok() const { return handle_ >= 0; }
  // The handle's current position.
  std::int32_t Position() const { return hostSeek(handle_, 0, host_seek::kFromCurrent); }

 private:
  FileHandle handle_;
};

}  // namespace faxtest
