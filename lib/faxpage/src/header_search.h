// Telling whether a page header starts at a position of a damaged file, and searching forward
// for the next place where one does. A header is taken for real when it carries a signature,
// describes a page (width and height not 0, data behind the header and inside the file, sizes
// that run forward) and its first rows decode cleanly as it describes them.
//
// The work is bounded: each trial decode reads a few kilobytes at most, and all trial decodes
// together read at most a fixed multiple of the file's size, so a file full of false
// signatures costs linear time. Once that budget is spent, candidates are judged by their
// header alone.
//
// The data offset a header records is absolute, so it goes stale when bytes were inserted or
// dropped in front of the page; data that do not decode where it points are tried right
// behind the header, where writers put them.
#pragma once

#include <cstdint>
#include <optional>

#include "damaged_file.h"
#include "format/page_header.h"

namespace faxpage {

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
  // Whether the first rows of the page the header describes decode cleanly from dataOffset.
  bool FirstRowsDecode(const PageHeader& header, std::uint64_t dataOffset);

  const DamagedFile& file_;
  std::uint64_t budget_;  // bytes trial decodes may still read
  bool budgetSpent_ = false;
  // The last search's range and result, so that searching the same stretch again (from a
  // page's end after searching from its data) costs nothing.
  std::uint64_t searchedFrom_ = 0;
  std::optional<std::uint64_t> found_;
  bool searched_ = false;
};

}  // namespace faxpage
