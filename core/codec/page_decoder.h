// Decoding a whole page of Group 3 or Group 4 data into packed rows. These are the decoder's
// core, independent of files and host records: codecLoadPage feeds them from a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bit_reader.h"
#include "changing_elements.h"
#include "row_fill.h"

namespace faxcodec {

// Where the decoded page goes: height rows of width pixels, stride bytes apart, all white on
// entry. stride is a multiple of 8 and covers the width (rows are filled 64 bits at a time).
// Without pixels (null) the page is only checked: every row is decoded into its changing
// elements as for a full decode, so the verdict is the same, and no pixel is written.
struct PageOutput {
  std::uint8_t* pixels = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::uint8_t* Row(std::int32_t y) const {
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
  }

  // Writes row y from its finished changing elements, when there are pixels to write.
  void Fill(std::int32_t y, const RowChanges& changes) const {
    if (pixels != nullptr) FillRow(Row(y), changes);
  }
};

// How a page decoded. Rows that could not be decoded are left white.
struct PageResult {
  bool damaged = false;          // some rows could not be decoded
  bool readFailed = false;       // the source reported an error (the data ended there)
  std::int32_t damagedRows = 0;  // rows left white because of damage
  std::int32_t firstDamagedRow = -1;
  // Group 3: the layout the first rows were read in.
  bool twoDimensional = false;  // a tag bit after every EOL, two-dimensional rows among them
  bool endOfLines = false;      // rows delimited by EOLs

  // Marks rows [first, first + count) as damaged.
  void Damage(std::int32_t first, std::int32_t count) {
    if (count <= 0) return;
    if (!damaged) firstDamagedRow = first;
    damaged = true;
    damagedRows += count;
  }
};

// ITU-T T.6: every row two-dimensional, the first against an all-white row; the page ends
// after height rows, with or without EOFB. Damage ends decoding: the rows after it are white.
PageResult DecodeGroup4Page(BitReader& in, const RowBuffers& buffers, const PageOutput& out);

// ITU-T T.4: one-dimensional rows, or two-dimensional coding with a tag bit after every EOL
// (told apart from the data), with or without EOLs and fill bits; RTC ends the page. After
// damage, decoding resumes at the next EOL (and, in two-dimensional coding, at the next
// one-dimensional row), so only the rows in between are lost. The reader must stand at the
// start of the data: to tell the coding, the first rows may be read again from there through
// the source's Restart. Should that fail, the page is reported unread (readFailed, every row
// damaged) rather than decoded on a guess.
PageResult DecodeGroup3Page(BitReader& in, const RowBuffers& buffers, const PageOutput& out);

}  // namespace faxcodec
