// A file opened through the host's file services for the length of one entry point call, and
// closed on every path out of it.
#pragma once

#include "host/host_kernel.h"

class ScopedHostFile {
 public:
  ScopedHostFile() = default;
  ScopedHostFile(const char* name, std::int32_t flags, std::int32_t mode) {
    Open(name, flags, mode);
  }
  ~ScopedHostFile() { Close(); }
  ScopedHostFile(const ScopedHostFile&) = delete;
  ScopedHostFile& operator=(const ScopedHostFile&) = delete;

  // Opens name (closing whatever was open); true when the host gave a handle.
  bool Open(const char* name, std::int32_t flags, std::int32_t mode) {
    Close();
    handle_ = hostOpen(name, flags, mode);
    return handle_ >= 0;
  }
  void Close() {
    if (handle_ >= 0) hostClose(handle_);
    handle_ = -1;
  }
  bool IsOpen() const { return handle_ >= 0; }
  FileHandle handle() const { return handle_; }

 private:
  FileHandle handle_ = -1;
};
