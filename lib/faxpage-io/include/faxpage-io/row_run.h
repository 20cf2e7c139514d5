// The rows of a bilevel page as they lie in its file, so that they can be read later and on
// another thread than the one reading the file's structure: create reads the pages of an
// uncompressed TIFF, and decodes those of a Group 3 or Group 4 TIFF, on the threads that encode
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace faxpage::io {

// The CCITT-coded strips of a page, read from its file but not decoded yet (tiff_strips.h).
struct CodedStrips;

struct RowRun {
  std::shared_ptr<std::FILE> file;  // kept open as long as a run refers to it
  std::uint64_t offset = 0;         // where the rows lie one after another (when not coded)
  std::size_t size = 0;             // every row of the page, (width + 7) / 8 bytes each
  bool invert = false;              // 0 bits are black in the file
  // When set, the rows are these strips' codes, decoded as they are read; offset is unused.
  std::shared_ptr<const CodedStrips> coded;
};

// Reads the run into rows (size bytes), with 1 bits black; any number of threads may read
// runs of the same file at once. False with the reason in error when the file ends first,
// cannot be read, or its codes are damaged beyond what the page can be read from.
bool ReadRowRun(const RowRun& run, std::uint8_t* rows, std::string* error);

}  // namespace faxpage::io
