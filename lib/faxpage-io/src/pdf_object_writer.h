// A PDF file written front to back, each object as it comes: of an object written only where it
// starts stays in memory (8 bytes), and the cross-reference table and the trailer at the end are
// made from those. Objects are numbered before or when they are written, in any order, so that
// one may refer to an object written later (a page to the node of the page tree above it, which
// is written at the end, once every page is). The file's layout is the plain one that PDF/A-1
// asks for too: a 1.4 header with a comment line of bytes above 127 (the file is binary), each
// object on lines of its own, an end of line before every endstream that /Length does not count,
// one cross-reference table, and a trailer with the document's ID.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "deflated.h"

namespace faxpage::io {

class PdfObjectWriter {
 public:
  // Writes the header to file, which stays the caller's to close. Every write and the flush at
  // the end are checked: the first that fails throws std::runtime_error with the system's
  // reason (a full disk), and so does every call after it.
  explicit PdfObjectWriter(std::FILE* file);
  PdfObjectWriter(const PdfObjectWriter&) = delete;
  PdfObjectWriter& operator=(const PdfObjectWriter&) = delete;

  // The number of a new object, written later by Object or Stream; with count, the first of
  // that many consecutive ones.
  int Reserve(int count = 1);

  // Writes object number with body, the text of any PDF object (a dictionary, an array).
  void Object(int number, const std::string& body);
  // Writes object number as a stream of the size bytes at data, under dictionary with its
  // /Length set to size.
  void Stream(int number, QPDFObjectHandle dictionary, const void* data, std::size_t size);
  // The same under a dictionary given as its text (without /Length), which /Length is added to.
  void Stream(int number, const std::string& dictionary, const void* data, std::size_t size);

  // Writes the cross-reference table and the trailer naming root (the catalog), info and the
  // document's ID (the text of a PDF string, both halves the same), and flushes the file.
  // Throws std::logic_error when an object reserved was never written.
  void Finish(int root, int info, const std::string& id);

 private:
  // Records where object number starts and writes its first line.
  void Begin(int number);
  // Writes object number as a stream under the text of its whole dictionary.
  void WriteStream(int number, const std::string& dictionary, const void* data, std::size_t size);
  void Put(const void* data, std::size_t size);
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  // Hands what was written since the last time to the kernel and asks it to start writing it
  // to the disk now, while the pages that follow are being prepared: the flush to disk that
  // ends an output then waits for the last few megabytes only, not the whole document.
  void WriteBehind();
  [[noreturn]] void Fail();

  std::FILE* file_;
  // How much is written between two requests to start writing to the disk.
  static constexpr std::uint64_t kWriteBehind = std::uint64_t{4} << 20;
  std::uint64_t written_ = 0;           // bytes so far: where the next object starts
  std::uint64_t handedToDisk_ = 0;      // bytes the disk was asked to start writing
  std::vector<std::uint64_t> offsets_;  // where each object starts, by number - 1; 0 until then
  std::string failure_;                 // the reason of the first write that failed
};

// A reference to object number of this writer's numbering, as an object that unparses to it: qpdf's
// own references belong to a QPDF and its table of objects, which would keep every page's objects
// to the end.
QPDFObjectHandle Reference(int number);

}  // namespace faxpage::io
