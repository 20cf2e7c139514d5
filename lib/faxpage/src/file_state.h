// What a FaxFile holds: the open handle, the page index and the lock that serialises reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/descriptor.h"
#include "faxpage/edit_lock.h"
#include "faxpage/fax_file.h"
#include "faxpage/stream_copy.h"
#include "format/page_header.h"
#include "host/host_file.h"

namespace faxpage {

static_assert(kHeaderBytes == kPageHeaderSize);

struct FaxFile::State {
  std::string path;
  // The name the file was opened by, when it is not path (a descriptor's), and what keeps that
  // name valid while the file is open: a copy of the descriptor of a regular file, or the copy
  // of a stream.
  std::string openedAs;
  Descriptor heldDescriptor;
  std::optional<StreamCopy> streamCopy;
  const std::string& OpenedName() const { return openedAs.empty() ? path : openedAs; }
  DecodeLimits limits = DefaultDecodeLimits();
  bool writable = false;
  // The edit lock a file open for changes holds until it is closed (none when the program's
  // own EditLock covers the file), and what opening found of an interrupted edit.
  std::optional<EditLock> editLock;
  std::vector<std::string> notes;
  HostFile file;
  mutable std::mutex lock;  // held for every seek and transfer on the handle
  std::vector<PageInfo> pages;
  ChainReport chain;
  bool countsStale = false;  // some header records another page count than pages.size()
  // The pages there were when the first append came have been found to keep what they use
  // (RequireAppendKeepsPages).
  bool appendChecked = false;
  // An open batch of appends (BeginAppends): the pages from index batchFirst on are written,
  // the first of them without its signature, and the index and chain before them are kept to
  // drop them again.
  bool batchOpen = false;
  std::size_t batchFirst = 0;
  ChainReport chainBeforeBatch;
  bool countsStaleBeforeBatch = false;

  // Reads count bytes at offset into out (resized to what arrived). Throws kReadFailed when the
  // seek or the read reports an error; a read that ends at the end of the file is not one.
  void ReadAt(std::uint32_t offset, std::size_t count, std::vector<std::uint8_t>& out) const;
  // Reads the count bytes at offset that page records. Throws kImpossibleSize with
  // pastEndWords after "page N: " when they run past the end of the file as it is now,
  // kReadFailed when a read reports an error or comes back short within the file.
  void ReadRecorded(const PageInfo& page, std::uint32_t offset, std::size_t count,
                    const char* pastEndWords, std::vector<std::uint8_t>& out) const;
  // Writes count bytes at offset; throws kWriteFailed with what unless all were written.
  void WriteAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count,
               const std::string& what);
  // Throws kNoSuchPage unless index names a page.
  const PageInfo& Page(std::size_t index) const;
  // Throws kReadOnly unless the file was opened for changes.
  void RequireWritable() const;
  // Where the chain ends now (the next page's position), or an Error saying why no page can
  // go there.
  std::uint32_t AppendPosition() const;
  // Where the chain of pages ends: behind its last page, or at the end of the file for a last
  // page whose sizes do not run forward. Needs a page.
  std::uint64_t ChainExtent() const;
  // After a deletion moved the end of the chain from oldEnd (in a file of oldFileSize bytes) to
  // chain.endPosition: cuts the file there when the old chain ran to the end of the file, else
  // zeroes the bytes up to oldEnd and leaves what follows them. Throws kWriteFailed.
  void ClearVacated(std::uint64_t oldEnd, std::uint64_t oldFileSize);
  // Ends an open batch without joining its pages to the chain: the index and the chain report
  // are as before it and the file is cut back to its size then (a failure to cut is ignored:
  // no chain reaches those bytes).
  void DropBatch();
  // Reads the index from the file: every page header from offset 0 on, in one pass.
  void Index(bool allowEmpty);
  // Opens the handle by name (openedAs, else path) and indexes the file; kOpenFailed with
  // the system's cause when no handle comes (a folder is refused as one).
  void OpenAndIndex(std::int32_t flags, std::int32_t mode, bool allowEmpty);
  // Before a file is opened for changes: takes its edit lock (see LockUnlessHeld) and, under
  // it, finishes an interrupted edit of it. Throws kLocked, or kWriteFailed from finishing.
  void LockForChanges();
};

// Moves an open handle to offset, also at or beyond 4 GiB, where the host's absolute positions
// end (bytes a copy shifted may lie there). True when the handle got there.
bool SeekToFar(FileHandle handle, std::uint64_t offset);

// Reads up to count bytes at offset of an open handle into out (resized to what arrived).
// Throws kReadFailed when the seek or the read reports an error; a read that ends at the end of
// the file is not one.
void ReadFileAt(FileHandle handle, std::uint64_t offset, std::size_t count,
                std::vector<std::uint8_t>& out);

// "page N: " for messages about a page.
std::string PagePrefix(const PageInfo& page);

}  // namespace faxpage
