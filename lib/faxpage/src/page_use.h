// The bytes of a file that the readers of one page use, so that an edit can tell before it
// writes whether it would overwrite, cut or leave behind any of them. An edit keeps a page only
// when it keeps every byte the page is read from: its data as far as its codes run and its
// thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage {

// A stretch of the file, [begin, end); empty when end <= begin.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  bool empty() const { return end <= begin; }
  // True when the stretch is empty or lies wholly within [from, to).
  bool Within(std::uint64_t from, std::uint64_t to) const {
    return empty() || (begin >= from && end <= to);
  }
  // True when some byte of the stretch lies at or beyond offset.
  bool Reaches(std::uint64_t offset) const { return !empty() && end > offset; }
};

// Where a page's readers read: its data, from their offset to the end of the recorded data
// (as far as the file holds them) or, when the recorded size is too short, to where its codes
// end; and its thumbnail, as far as the file holds it.
struct PageUse {
  ByteRange data;
  ByteRange thumbnail;
  // False for a page of no rows or no columns over data: decoding it reads nothing, so where
  // its codes end cannot be told, and an edit cannot tell whether it keeps them.
  bool codesEndKnown = true;

  bool Within(std::uint64_t from, std::uint64_t to) const {
    return data.Within(from, to) && thumbnail.Within(from, to);
  }
  // The stretch of the two that reaches furthest (an empty one never does), for messages.
  const ByteRange& Furthest() const {
    if (thumbnail.empty()) return data;
    return !data.empty() && data.end >= thumbnail.end ? data : thumbnail;
  }
};

// The most bytes the end-of-page codes of a page without pixels take: a Group 3 end of page
// (six end-of-line codes, each with its tag bit and its fill bits to a byte boundary) is 12,
// a Group 4 end of block 3. A page without pixels is what it says when its data hold no more.
inline constexpr std::uint32_t kMostEndCodeBytes = 16;

// True for a page that records more data than end codes but no pixels (a width or a height of
// 0): a header damaged, since nothing can be decoded from the data.
bool NoPixelsOverData(const PageInfo& page);
// "it is 0 rows high over 19958 bytes of data" for such a page.
std::string DescribeNoPixels(const PageInfo& page);

// What the index alone says a page uses: its recorded data and thumbnail, within fileSize.
PageUse RecordedUse(const PageInfo& page, std::uint64_t fileSize);
// What the page uses as decoding it finds: the recorded stretches, and the data up to where the
// codes end when they run past the recorded size (FaxFile::DataOverrun). Throws what
// FaxFile::Decode throws.
PageUse DecodedUse(const FaxFile& file, std::size_t index);

// Throws unless a page appended at position keeps every page of file as its readers read it:
// the last page lies wholly within the file (kImpossibleSize: a page behind it would leave a
// gap of what its recorded size claims), no page's data or thumbnail reach position
// (kDamagingEdit), and the last page's codes end where they can be told (kDamagingEdit). The
// last page is decoded, and any other page whose recorded bytes lie outside its own.
void RequireAppendKeepsPages(const FaxFile& file, std::uint32_t position);

// Throws unless deleting the pages marked in doomed, the first of them at index first, keeps
// every page left: the pages in front of it must not use bytes from the first deleted page's
// position on (kDamagingEdit: the moves overwrite them, or the cut removes them), and every
// page that moves must use only its own bytes (kDamagingMove: the move takes only those along).
// The pages that move are decoded, and the page right in front of the first deleted one.
void RequireDeleteKeepsPages(const FaxFile& file, const std::vector<bool>& doomed,
                             std::size_t first);

}  // namespace faxpage
