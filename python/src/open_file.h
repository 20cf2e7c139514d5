// One fax page file as the Python package holds it: the library's FaxFile behind a
// readers-writer lock, so that Python threads may decode pages of one file at once (with the
// interpreter lock released) while appending, deleting and closing wait for them and run alone.
// Every error the library throws leaves here as faxpage::Error with the file's name in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "faxpage/faxpage.h"

namespace faxpage_python {

class OpenFile {
 public:
  // How a file is opened: read only; read and change (it must be a fax page file); append
  // (created empty when missing); or created anew, replacing what path held.
  enum class Mode { kRead, kReadWrite, kAppend, kCreate };

  // Opens (and indexes) path; for changes (kReadWrite, kAppend) under the file's EditLock,
  // held until Close. Throws faxpage::Error.
  OpenFile(const std::string& path, Mode mode);
  // Opens the file behind an open descriptor for reading (FaxFile::OpenDescriptor); name is
  // what messages call it.
  OpenFile(int descriptor, const std::string& name);

  const std::string& path() const { return path_; }
  bool writable() const;
  bool closed() const;
  // What opening found of an interrupted edit (EditLock::notes, then FaxFile::notes).
  std::vector<std::string> notes() const;
  // Counts the deletions made through this object, so that pages taken before one can tell
  // that their index no longer names them.
  std::uint64_t generation() const;

  std::size_t size() const;
  faxpage::PageInfo page(std::size_t index) const;
  std::vector<std::uint8_t> ReadData(std::size_t index) const;
  faxpage::DecodedPage Decode(std::size_t index) const;
  // Runs body on the file, as the other readers do: while it runs, pages are not appended
  // or deleted. A library error body throws leaves with the file's name in front.
  void Read(const std::function<void(const faxpage::FaxFile& file)>& body) const;

  void Append(const faxpage::EncodedPage& page);
  // Deletes the pages at indices; no byte of them stays in the file (see FaxFile::Delete).
  void Delete(const std::vector<std::size_t>& indices);
  void Flush();
  // Writes the page counts and closes the file; later calls but closed() throw. Closing twice
  // is allowed.
  void Close();

 private:
  // Throws faxpage::Error(kReadOnly) with the words Python users know once the file is closed.
  const faxpage::FaxFile& Live() const;
  faxpage::FaxFile& Live();

  friend class OpenFileAppender;

  std::string path_;
  mutable std::shared_mutex lock_;
  std::optional<faxpage::EditLock> editLock_;  // held while open for changes
  std::optional<faxpage::FaxFile> file_;
  std::uint64_t generation_ = 0;
};

// Pages appended to an OpenFile by one loop of Python code, encoded on several threads
// (faxpage::PageAppender): each call has the file to itself, so that decoding on other
// threads waits only while a call hands in or appends pages. Calls after the file was closed
// throw ClosedFileError; pages in flight then are dropped.
class OpenFileAppender {
 public:
  OpenFileAppender(OpenFile& file, faxpage::Coding coding, int threads);

  // See faxpage::PageAppender; errors leave as faxpage::Error with the file's name in front.
  void Push(faxpage::Bitmap image);
  void Finish();
  std::size_t appended() const { return appender_->appended(); }

 private:
  OpenFile& file_;
  std::unique_ptr<faxpage::PageAppender> appender_;
};

// Raised (as ValueError) for an operation on a closed file.
struct ClosedFileError {};

}  // namespace faxpage_python
