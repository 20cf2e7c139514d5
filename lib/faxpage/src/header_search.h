// Telling whether a page header starts at a position of a damaged file, and searching forward
// for the next place where one does. A header is taken for real when it carries a signature,
// describes a page (width and height not 0, data behind the header and inside the file, sizes
// that run forward) and its first rows decode cleanly as it describes them.
//
// The work is bounded: each trial decode reads a few rows' worth of bytes, and all trial decodes
// together read at most a fixed multiple of the file's size, so a file full of false
// signatures costs linear time. Once that budget is spent, candidates are judged by their
// header alone.
//
// The data offset a header records is absolute, so it goes stale when bytes were inserted or
// dropped in front of the page; data that do not decode where it points are tried right
// behind the header, where writers put them. Where the first rows decode at both places (a
// stale offset may point at rows that happen to decode), the page is decoded at both and its
// data are taken to lie where they decode further.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "damaged_file.h"
#include "faxpage/limits.h"
#include "format/page_header.h"

namespace faxpage {

// The most bytes of a page's data one read of a recovery takes in: what a decode of one page
// may read (the process-wide limit of faxpage/limits.h), so that memory is bounded by a page,
// not by the file.
inline std::uint64_t MostWindow() {
  return std::min<std::uint64_t>(DefaultDecodeLimits().maxDataBytes, SIZE_MAX / 2);
}

// Bytes an end-of-page code may leave behind the last row the decoder read: RTC is six EOLs
// of 12 bits, EOFB two of 12, each possibly after fill bits.
inline constexpr std::uint64_t kEndCodeSlack = 16;

class HeaderSearch {
 public:
  explicit HeaderSearch(const DamagedFile& file);

  // True when a plausible page header starts at position; fills header then, and dataOffset
  // with where its data are found (the recorded offset, or right behind the header). Throws
  // Error(kReadFailed) when a read fails or comes back short.
  bool PlausibleAt(std::uint64_t position, PageHeader& header, std::uint64_t& dataOffset);
  bool PlausibleAt(std::uint64_t position, PageHeader& header) {
    std::uint64_t dataOffset = 0;
    return PlausibleAt(position, header, dataOffset);
  }
  // The first position from `from` on where PlausibleAt holds, with its header, or nullopt
  // when there is none up to the end of the file.
  std::optional<std::uint64_t> Next(std::uint64_t from, PageHeader& header);
  // True once the trial decodes' budget was spent.
  bool budgetSpent() const { return budgetSpent_; }

 private:
  // Takes bytes from the budget; false (and the budget spent) when it holds fewer.
  bool Spend(std::uint64_t bytes);
  // Whether the first rows of the page the header describes decode cleanly from dataOffset.
  bool FirstRowsDecode(const PageHeader& header, std::uint64_t dataOffset);
  // How far the page decodes from dataOffset, its recorded data size read: twice the rows that
  // decode cleanly, plus 1 when all do and the decode ends where those bytes end; -1 when the
  // budget does not cover them.
  int DecodeReach(const PageHeader& header, std::uint64_t dataOffset);

  const DamagedFile& file_;
  std::uint64_t budget_;  // bytes trial decodes may still read
  bool budgetSpent_ = false;
  // The last search's range and result, so that searching the same stretch again (from a
  // page's end after searching from its data) costs nothing.
  std::uint64_t searchedFrom_ = 0;
  std::optional<std::uint64_t> found_;
  bool searched_ = false;
  // The last header whose data decoded both where it records and right behind it, and the
  // data offset chosen for it, so that looking at it again decodes nothing.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> chosen_;
};

}  // namespace faxpage
