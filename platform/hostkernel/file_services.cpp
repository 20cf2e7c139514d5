// File services by integer handle over the operating system's file calls. What callers rely
// on: a fresh handle is at offset 0; every read and write happens at the current position, also
// with the append flag (which therefore maps to nothing); seeking past the end and writing
// there extends the file.
#include <cerrno>
#include <cstdint>

#include "host/host_kernel.h"
#include "hostkernel/service_watch.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>  // SEEK_SET, SEEK_CUR
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using hostkernel::FaultKind;
using hostkernel::HostOperation;
using hostkernel::detail::NextCall;

#if defined(_WIN32)
using FileOffset = long long;
int OsOpen(const char* name, int flags, int permissions) {
  return _open(name, flags, permissions);
}
int OsClose(int fd) {
  return _close(fd);
}
long OsRead(int fd, void* buffer, unsigned count) {
  return _read(fd, buffer, count);
}
long OsWrite(int fd, const void* buffer, unsigned count) {
  return _write(fd, buffer, count);
}
FileOffset OsSeek(int fd, FileOffset offset, int origin) {
  return _lseeki64(fd, offset, origin);
}
constexpr int kOsReadOnly = _O_RDONLY;
constexpr int kOsReadWrite = _O_RDWR;
constexpr int kOsCreate = _O_CREAT;
constexpr int kOsTruncate = _O_TRUNC;
constexpr int kOsBinary = _O_BINARY;
constexpr int kOsPermissionRead = _S_IREAD;
constexpr int kOsPermissionWrite = _S_IWRITE;
#else
using FileOffset = off_t;
int OsOpen(const char* name, int flags, int permissions) {
  return ::open(name, flags | O_CLOEXEC, permissions);
}
int OsClose(int fd) {
  return ::close(fd);
}
long OsRead(int fd, void* buffer, unsigned count) {
  return ::read(fd, buffer, count);
}
long OsWrite(int fd, const void* buffer, unsigned count) {
  return ::write(fd, buffer, count);
}
FileOffset OsSeek(int fd, FileOffset offset, int origin) {
  return ::lseek(fd, offset, origin);
}
constexpr int kOsReadOnly = O_RDONLY;
constexpr int kOsReadWrite = O_RDWR;
constexpr int kOsCreate = O_CREAT;
constexpr int kOsTruncate = O_TRUNC;
constexpr int kOsBinary = 0;
// Created files are readable by everyone the umask allows; write permission adds writers.
constexpr int kOsPermissionRead = S_IRUSR | S_IRGRP | S_IROTH;
constexpr int kOsPermissionWrite = S_IWUSR | S_IWGRP | S_IWOTH;
#endif

int TranslateFlags(std::int32_t flags) {
  int os = (flags & host_open::kReadWrite) != 0 ? kOsReadWrite : kOsReadOnly;
  if ((flags & host_open::kCreate) != 0) os |= kOsCreate;
  if ((flags & host_open::kTruncate) != 0) os |= kOsTruncate;
  if ((flags & host_open::kBinary) != 0) os |= kOsBinary;
  return os;
}

int TranslateMode(std::int32_t mode) {
  int os = kOsPermissionRead;
  if ((mode & host_open::kModeWrite) != 0) os |= kOsPermissionWrite;
  return os;
}

// Moves up to count bytes with transfer(), retrying partial transfers and interruptions;
// returns the bytes moved, or -1 when nothing could be moved because of an error.
template <typename Transfer>
std::int32_t TransferAll(std::int32_t count, Transfer transfer) {
  std::int32_t done = 0;
  while (done < count) {
    const long moved = transfer(done, static_cast<unsigned>(count - done));
    if (moved < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (moved == 0) break;
    done += static_cast<std::int32_t>(moved);
  }
  return done;
}

// The byte count a planned fault leaves of a transfer, or count when none is planned.
std::int32_t PlannedCount(HostOperation op, std::int32_t count, bool& fail) {
  fail = false;
  const auto fault = NextCall(op);
  if (!fault) return count;
  if (*fault == FaultKind::kFail) {
    fail = true;
    return 0;
  }
  return count / 2;
}

}  // namespace

extern "C" {

HOST_EXPORT FileHandle HOST_CALL hostOpen(const char* name, std::int32_t flags, std::int32_t mode) {
  if (NextCall(HostOperation::kOpen)) return -1;
  if (name == nullptr) return -1;
  const int fd = OsOpen(name, TranslateFlags(flags), TranslateMode(mode));
  if (fd < 0) return -1;
  hostkernel::detail::NoteHandleOpened();
  return fd;
}

HOST_EXPORT std::int32_t HOST_CALL hostClose(FileHandle handle) {
  const bool fail = NextCall(HostOperation::kClose).has_value();
  if (handle < 0) return -1;
  // The handle is closed even when a failure is planned: a failed close still ends the handle.
  const int result = OsClose(handle);
  if (result == 0) hostkernel::detail::NoteHandleClosed();
  return fail || result != 0 ? -1 : 0;
}

HOST_EXPORT std::int32_t HOST_CALL hostRead(FileHandle handle, void* buffer, std::int32_t count) {
  bool fail = false;
  const std::int32_t allowed = PlannedCount(HostOperation::kRead, count, fail);
  if (fail) return -1;
  if (count <= 0 || buffer == nullptr) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  return TransferAll(allowed, [&](std::int32_t done, unsigned left) {
    return OsRead(handle, bytes + done, left);
  });
}

HOST_EXPORT std::int32_t HOST_CALL hostWrite(FileHandle handle, const void* buffer,
                                             std::int32_t count) {
  bool fail = false;
  const std::int32_t allowed = PlannedCount(HostOperation::kWrite, count, fail);
  if (fail) return -1;
  if (count <= 0 || buffer == nullptr) return 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return TransferAll(allowed, [&](std::int32_t done, unsigned left) {
    return OsWrite(handle, bytes + done, left);
  });
}

HOST_EXPORT std::int32_t HOST_CALL hostSeek(FileHandle handle, std::int32_t offset,
                                            std::int32_t origin) {
  if (NextCall(HostOperation::kSeek)) return -1;
  FileOffset result = -1;
  if (origin == host_seek::kFromStart) {
    result = OsSeek(handle, static_cast<FileOffset>(static_cast<std::uint32_t>(offset)), SEEK_SET);
  } else if (origin == host_seek::kFromCurrent) {
    result = OsSeek(handle, static_cast<FileOffset>(offset), SEEK_CUR);
  } else {
    return -1;
  }
  if (result < 0) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
}

}  // extern "C"
