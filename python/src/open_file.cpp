// The locked FaxFile of the Python package.
#include "open_file.h"

#include <filesystem>
#include <mutex>
#include <utility>

namespace faxpage_python {
namespace {

// Runs body, putting the file's name in front of the message of any library error.
template <typename Body>
auto Named(const std::string& path, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const faxpage::Error& error) {
    throw faxpage::Error(error.code(), path + ": " + error.what(), error.cause());
  }
}

}  // namespace

OpenFile::OpenFile(const std::string& path, Mode mode) : path_(path) {
  Named(path_, [&] {
    switch (mode) {
      case Mode::kRead:
        file_.emplace(faxpage::FaxFile::Open(path, faxpage::FaxFile::Mode::kRead));
        break;
      case Mode::kReadWrite:
        // A file open for changes holds the edit lock, so that the tool does not edit it
        // meanwhile, nor another program on the library.
        editLock_.emplace(faxpage::EditLock::Acquire(path));
        file_.emplace(faxpage::FaxFile::Open(path, faxpage::FaxFile::Mode::kReadWrite));
        break;
      case Mode::kAppend: {
        // A file it creates holds the library's own lock, taken as it is made.
        std::error_code missing;
        if (std::filesystem::exists(path, missing))
          editLock_.emplace(faxpage::EditLock::Acquire(path));
        file_.emplace(faxpage::FaxFile::OpenForAppend(path));
        break;
      }
      case Mode::kCreate:
        file_.emplace(faxpage::FaxFile::Create(path));
        break;
    }
  });
}

OpenFile::OpenFile(int descriptor, const std::string& name) : path_(name) {
  Named(path_, [&] { file_.emplace(faxpage::FaxFile::OpenDescriptor(descriptor, name)); });
}

const faxpage::FaxFile& OpenFile::Live() const {
  if (!file_) throw ClosedFileError{};
  return *file_;
}

faxpage::FaxFile& OpenFile::Live() {
  if (!file_) throw ClosedFileError{};
  return *file_;
}

bool OpenFile::writable() const {
  std::shared_lock guard(lock_);
  return file_ && file_->writable();
}

std::vector<std::string> OpenFile::notes() const {
  std::shared_lock guard(lock_);
  std::vector<std::string> notes = editLock_ ? editLock_->notes() : std::vector<std::string>();
  if (file_) notes.insert(notes.end(), file_->notes().begin(), file_->notes().end());
  return notes;
}

bool OpenFile::closed() const {
  std::shared_lock guard(lock_);
  return !file_;
}

std::uint64_t OpenFile::generation() const {
  std::shared_lock guard(lock_);
  return generation_;
}

std::size_t OpenFile::size() const {
  std::shared_lock guard(lock_);
  return Live().size();
}

faxpage::PageInfo OpenFile::page(std::size_t index) const {
  std::shared_lock guard(lock_);
  return Named(path_, [&] { return Live().page(index); });
}

std::vector<std::uint8_t> OpenFile::ReadData(std::size_t index) const {
  std::shared_lock guard(lock_);
  return Named(path_, [&] { return Live().ReadData(index); });
}

faxpage::DecodedPage OpenFile::Decode(std::size_t index) const {
  std::shared_lock guard(lock_);
  return Named(path_, [&] { return Live().Decode(index); });
}

void OpenFile::Read(const std::function<void(const faxpage::FaxFile& file)>& body) const {
  std::shared_lock guard(lock_);
  Named(path_, [&] { body(Live()); });
}

void OpenFile::Append(const faxpage::EncodedPage& page) {
  std::unique_lock guard(lock_);
  Named(path_, [&] { Live().Append(page); });
}

void OpenFile::Delete(const std::vector<std::size_t>& indices) {
  std::unique_lock guard(lock_);
  faxpage::FaxFile& file = Live();
  try {
    Named(path_, [&] { file.Delete(indices); });
  } catch (const faxpage::Error& error) {
    // A read or write that failed during the moves may have left pages moved: pages taken
    // before are stale then too. Other refusals change nothing.
    if (error.code() == faxpage::ErrorCode::kReadFailed ||
        error.code() == faxpage::ErrorCode::kWriteFailed)
      ++generation_;
    throw;
  }
  ++generation_;
}

void OpenFile::Flush() {
  std::unique_lock guard(lock_);
  Named(path_, [&] { Live().Flush(); });
}

void OpenFile::Close() {
  std::unique_lock guard(lock_);
  if (!file_) return;
  // The file is closed whether or not its page counts could be written.
  // The lock goes after the file (locals end in reverse order), whatever Close throws.
  const std::optional<faxpage::EditLock> lock = std::move(editLock_);
  editLock_.reset();
  std::optional<faxpage::FaxFile> file = std::move(file_);
  file_.reset();
  Named(path_, [&] { file->Close(); });
}

OpenFileAppender::OpenFileAppender(OpenFile& file, faxpage::Coding coding, int threads)
    : file_(file) {
  std::unique_lock guard(file_.lock_);
  appender_ = std::make_unique<faxpage::PageAppender>(file_.Live(), coding, threads);
}

void OpenFileAppender::Push(faxpage::Bitmap image) {
  std::unique_lock guard(file_.lock_);
  file_.Live();  // the appender's file is still open
  Named(file_.path_, [&] { appender_->Push(std::move(image)); });
}

void OpenFileAppender::Finish() {
  std::unique_lock guard(file_.lock_);
  file_.Live();
  Named(file_.path_, [&] { appender_->Finish(); });
}

}  // namespace faxpage_python
