// A file opened through the host's file services and closed when it goes out of scope: the one
// owner of a handle, for the module, the fax codec library and every host program.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_kernel.h"

class HostFile {
 public:
  HostFile() = default;
  // Opens name, binary and read-only unless flags and mode say otherwise; IsOpen() tells
  // whether the host gave a handle.
  explicit HostFile(const char* name, std::int32_t flags = host_open::kBinary,
                    std::int32_t mode = host_open::kModeRead) {
    Open(name, flags, mode);
  }
  explicit HostFile(const std::string& name, std::int32_t flags = host_open::kBinary,
                    std::int32_t mode = host_open::kModeRead)
      : HostFile(name.c_str(), flags, mode) {}
  ~HostFile() { Close(); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens name (closing whatever was open); true when the host gave a handle.
  bool Open(const char* name, std::int32_t flags, std::int32_t mode) {
    Close();
    handle_ = hostOpen(name, flags, mode);
    return handle_ >= 0;
  }
  // Closes the handle, if one is open; closing twice does nothing.
  void Close() {
    if (handle_ >= 0) hostClose(handle_);
    handle_ = -1;
  }
  bool IsOpen() const { return handle_ >= 0; }
  FileHandle handle() const { return handle_; }
  // The handle's current position, as the host's seek reports it.
  std::int32_t Position() const { return hostSeek(handle_, 0, host_seek::kFromCurrent); }

 private:
  FileHandle handle_ = -1;
};
