#include "safe_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace faxpage {
namespace {

std::string ErrnoText() {
  return std::strerror(errno);
}

// A file descriptor closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool SyncFolder(const std::string& path) {
  Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The permissions a newly created file gets: read and write for all, less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Renames from to to, failing with EEXIST when to exists.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Where the file system cannot rename without replacing, a hard link does the same job.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::string& path, std::string* error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      *error = ErrnoText();
      return std::nullopt;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      *error = errno == EWOULDBLOCK ? "the file is being changed by another faxpage process"
                                    : ErrnoText();
      return std::nullopt;
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.get(), &locked) != 0) {
      *error = ErrnoText();
      return std::nullopt;
    }
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      return FileLock(fd.release());
    }
    // Another edit replaced the file between our open and our lock: lock the new one.
  }
  *error = "the file keeps being replaced by other processes";
  return std::nullopt;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

std::optional<SiblingFile> SiblingFile::Create(const std::string& target, std::string* error) {
  const std::filesystem::path targetPath(target);
  const std::string name = targetPath.filename().string();
  std::string pattern =
      (std::filesystem::path(FolderOf(target)) / ("." + name + ".faxpage-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  Fd fd(::mkstemp(buffer.data()));
  if (fd.get() < 0) {
    *error = "cannot create a file in " + FolderOf(target) + ": " + ErrnoText();
    return std::nullopt;
  }
  return SiblingFile(buffer.data(), target);
}

SiblingFile::SiblingFile(SiblingFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      committed_(other.committed_) {
  other.committed_ = true;  // the moved-from object no longer owns a file
}

SiblingFile& SiblingFile::operator=(SiblingFile&& other) noexcept {
  if (this != &other) {
    if (!committed_) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    committed_ = other.committed_;
    other.committed_ = true;
  }
  return *this;
}

SiblingFile::~SiblingFile() {
  if (!committed_) ::unlink(path_.c_str());
}

bool SiblingFile::CopyFrom(const std::string& source, std::string* error) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Fd out(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (in.get() < 0 || out.get() < 0) {
    *error = ErrnoText();
    return false;
  }
  std::vector<char> buffer(1 << 16);
  while (true) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = "reading: " + ErrnoText();
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
      *error = "writing the working copy: " + ErrnoText();
      return false;
    }
  }
  return true;
}

bool SiblingFile::Commit(bool replace, std::string* error) {
  Fd fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = ErrnoText();
    return false;
  }
  struct stat existing {};
  const mode_t mode =
      ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
    *error = "flushing the working copy: " + ErrnoText();
    return false;
  }
  const int renamed = replace ? ::rename(path_.c_str(), target_.c_str())
                              : RenameNoReplace(path_.c_str(), target_.c_str());
  if (renamed != 0) {
    *error = errno == EEXIST ? std::string("the file already exists") : ErrnoText();
    return false;
  }
  committed_ = true;
  SyncFolder(target_);
  return true;
}

std::string EditTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace faxpage
