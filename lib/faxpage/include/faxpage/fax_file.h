// An open fax page file. Opening reads the chain of page headers once and keeps an index of
// the pages (where each lies and what its header says), so that every page is described, read
// and decoded by its index without walking the chain again; appending and deleting keep the
// index up to date. Memory is the index (a PageInfo per page) plus what one call needs.
//
// Files are reached through the host kernel's file services, so positions are 32-bit: a file
// holds pages below 4 GiB.
//
// Threads: the const operations (page, pages, chain, ReadData, ReadThumbnail, ReadEncoded,
// Decode) may be called from several threads at once on one FaxFile: reads of the file are
// serialised by a lock inside it and decoding runs outside the lock. Append, Delete, Flush and
// Close change the file and its index and must not run beside any other call on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/error.h"
#include "faxpage/export.h"
#include "faxpage/limits.h"
#include "faxpage/records.h"

namespace faxpage {

class FAXPAGE_API FaxFile {
 public:
  enum class Mode {
    kRead,       // read only
    kReadWrite,  // appending and deleting allowed
  };

  // Opens an existing fax page file and indexes it. With kReadWrite the file's EditLock is
  // held until Close (unless the program holds one on it). An edit a crash interrupted is
  // finished first, or read from its complete copy where it cannot be (see notes()). Throws
  // Error with kOpenFailed (missing, unreadable, a folder, or not writable when kReadWrite is
  // asked; the system's cause says which), kLocked (another holds the edit lock), kNotFaxFile
  // (no page header at the start) or kReadFailed (reading the first header reported an error).
  static FaxFile Open(const std::string& path, Mode mode = Mode::kRead);

  // Opens the fax page file behind an open descriptor for reading and indexes it; the
  // descriptor stays the caller's. A regular file is opened anew through the descriptor (as
  // /proc/self/fd/N: its permissions must still allow reading) and read from its start,
  // whatever the descriptor's position; a stream that cannot seek (a pipe,
  // a socket) is read to its end into a StreamCopy the FaxFile keeps. path() is name. Throws
  // what Open throws, and for a stream what StreamCopy::Read throws.
  static FaxFile OpenDescriptor(int descriptor, const std::string& name);

  // Creates path as an empty file, replacing whatever it held, open for appending, under the
  // file's edit lock as Open's kReadWrite. It holds no page (and is no fax page file) until
  // the first Append. Throws kCreateFailed or kLocked.
  static FaxFile Create(const std::string& path);

  // Opens path for appending: an existing fax page file is indexed, a missing file is created
  // empty. A file that exists but is not a fax page file is not touched: kNotFaxFile.
  static FaxFile OpenForAppend(const std::string& path);

  FaxFile(FaxFile&&) noexcept;
  FaxFile& operator=(FaxFile&&) noexcept;
  FaxFile(const FaxFile&) = delete;
  FaxFile& operator=(const FaxFile&) = delete;
  // Closes the file; page counts left to bring up to date are written first, and a failure to
  // write them is ignored here (call Close to learn of it).
  ~FaxFile();

  // Brings the page count of every header up to date (Flush) and closes the file. Throws
  // kWriteFailed when a page count could not be written; the file is closed either way.
  void Close();

  const std::string& path() const;
  bool writable() const;

  // What opening found of an edit of the file that a crash interrupted (see faxpage/replace.h):
  // that it was finished from its journal, that the pages are read from the edit's complete
  // copy because it could not be finished here, or why a journal was ignored. Empty for most
  // files; a program shows them to its user.
  const std::vector<std::string>& notes() const;

  // The limits decoding a page of this file keeps to (see faxpage/limits.h): the process-wide
  // ones when it was opened, unless set here. Not to be called beside other calls on the file.
  const DecodeLimits& decodeLimits() const;
  void SetDecodeLimits(const DecodeLimits& limits);

  // Pages in the index; PageInfo::number is index + 1.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The page at index (0-based). Throws kNoSuchPage beyond the last page.
  const PageInfo& page(std::size_t index) const;
  const std::vector<PageInfo>& pages() const;
  // How the chain ended when the file was indexed (updated by appends and deletes).
  const ChainReport& chain() const;

  // The page's stored compressed data: exactly dataSize bytes from dataOffset. Throws
  // kNoSuchPage; kImpossibleSize when the recorded bytes run past the end of the file (a fault
  // of the file); kReadFailed when a read reports an error or comes back short within it.
  std::vector<std::uint8_t> ReadData(std::size_t index) const;
  // The page's stored thumbnail (thumbRowBytes * thumbRows bytes from thumbOffset); same errors.
  std::vector<std::uint8_t> ReadThumbnail(std::size_t index) const;
  // The page as stored (geometry, coding, data and thumbnail unchanged), ready to be appended
  // to another file. Same errors.
  EncodedPage ReadEncoded(std::size_t index) const;

  // Decodes the page. The decoder reads the recorded data; should they end before the last
  // row (a dataSize that is too small), it goes on with the bytes behind them to the end of
  // the file, as a host loading the page would. Damage is reported in the result, not thrown;
  // bytesConsumed tells how far into the data the page's codes ran. Throws kNoSuchPage,
  // kTooLarge for a page beyond decodeLimits(), or kReadFailed when reading the file reported
  // an error.
  DecodedPage Decode(std::size_t index) const;
  // Decode, handing back too the page's recorded data as read: dataSize bytes, or fewer when
  // the file ends before them. For a program that passes sound data on unchanged and
  // re-encodes the others, so that it reads each page's bytes once.
  DecodedPage Decode(std::size_t index, std::vector<std::uint8_t>& stored) const;
  // Checks the page without decoding its image: the verdict Decode gives (damage, bytes taken
  // in, reading on behind data recorded too short, Group 3 layout), for a check or a copy that
  // does not show the page. Same throws as Decode.
  PageVerdict Validate(std::size_t index) const;
  // Validate, handing back too the page's recorded data as read, as Decode(index, stored) does.
  PageVerdict Validate(std::size_t index, std::vector<std::uint8_t>& stored) const;

  // The bytes by which the page's coded data run past its recorded dataSize, as decoding it
  // (decoded, from Decode(index) or Validate(index)) found: 0 when they end within it, or when the
  // bytes behind the recorded data do not decode any better than the recorded data alone (a damaged
  // page rather than a size recorded too short). Moving such a page takes only its recorded bytes
  // along and so damages it. Throws kNoSuchPage.
  std::uint64_t DataOverrun(std::size_t index, const PageVerdict& decoded) const;

  // The first place at or behind offset from where a page header appears to begin (see
  // StrayHeader); nullopt when there is none up to the end of the file. Throws kReadFailed.
  std::optional<StrayHeader> FindStrayHeader(std::uint64_t from) const;

  // Appends a page behind the last one: its data, then its thumbnail, then its header, so that
  // the page joins the chain only once it is complete. The header records the new page count;
  // the counts in the older headers are brought up to date by Flush or Close, once for any
  // number of appends. Before the first append the pages there are checked to keep every byte
  // they are read from: the last page is decoded to find where its codes end. Throws
  // kReadOnly, kFileFull (32,767 pages), kImpossibleSize (the chain does not run forward at its
  // end, its last page's recorded size runs past the end of the file, or the page would end
  // beyond 4 GiB), kDamagingEdit (a page's codes or thumbnail reach behind the end of the
  // chain, where the new page would go, or the last page records data but no pixels, so that
  // where its codes end cannot be told; see findings.h), kReadFailed (the end of the chain
  // could not be confirmed), kWriteFailed (the file keeps its pages; the new one is not part
  // of the chain), what Decode throws for the last page, or for Append(Bitmap) what Encode
  // throws. Nothing is written when it throws before the page's first write.
  void Append(const Bitmap& image, Coding coding);
  // Appends a page encoded in memory or read from another file, its data unchanged. A page
  // without thumbnail bytes gets the thumbnail reduced from its decoded image.
  void Append(const EncodedPage& page);

  // A batch of appends that join the chain all at once. From BeginAppends on, the first page
  // appended is written with its signature held back, so that no reader finds it or any page
  // behind it, even after the process was killed; CommitAppends writes that signature, and
  // every page appended since joins the chain in that one write. Close (and the destructor)
  // without CommitAppends drop the batch: the index is as before it and the file is cut back
  // to its size then. Flush writes no page count while a batch is open. BeginAppends throws
  // kReadOnly and does nothing while a batch is open; CommitAppends does nothing without one
  // and throws kWriteFailed (the batch dropped) when the signature could not be written.
  void BeginAppends();
  void CommitAppends();

  // Deletes the page at index, or the pages at indices (any order, repeats allowed) in one
  // pass: the pages behind move up over them and the chain ends at its new end. No byte of the
  // old chain stays behind the new end: when the old chain ran to the end of the file, the file
  // is cut where the chain now ends; when other bytes followed it, those stay where they are
  // and the bytes from the new to the old end of the chain are zeroed. A deleted last page
  // whose codes run on behind the chain (its recorded data size too short, see DataOverrun)
  // takes those bytes with it. Throws kReadOnly, kNoSuchPage, kLastPage (no page would be
  // left), kImpossibleSize (a page that must move does not run forward or runs past the end of
  // the file; nothing written), kDamagingMove (a page that must move has codes that run past
  // its recorded data size and beyond the end of the page, see DataOverrun, or data or a
  // thumbnail that lie outside the page, or records data but no pixels: the move would leave
  // them behind; nothing written), kDamagingEdit (a page in front of the first deleted one
  // has codes or a thumbnail that reach into the deleted pages, which the moves overwrite, or
  // the page right in front records data but no pixels; nothing written), kReadFailed or
  // kWriteFailed (the file may be left partly moved; after a failure to clear the vacated bytes the
  // pages are all moved and the index is right). Every page that moves, and the page in front of
  // the first deleted one, is decoded once to check it before the first write.
  void Delete(std::size_t index);
  void Delete(const std::vector<std::size_t>& indices);

  // Writes the current page count into every header that records another. Throws
  // kWriteFailed.
  void Flush();

 private:
  struct State;
  explicit FaxFile(std::unique_ptr<State> state);
  // Decode and Validate's one path: the limits, the read of the recorded data and the reading on
  // behind them, around decode (a decode or a validation of the bytes at the page's geometry).
  template <typename Run>
  auto DecodeStored(std::size_t index, std::vector<std::uint8_t>& stored, const Run& decode) const;
  std::unique_ptr<State> state_;
};

}  // namespace faxpage
