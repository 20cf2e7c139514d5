// The encoder core: turns packed 1-bit rows into CCITT page data through a BitWriter, with no
// knowledge of files or hosts, so that it can be driven and checked on memory buffers.
#pragma once

#include <cstdint>

#include "bit_writer.h"
#include "change_finder.h"
#include "coding.h"

namespace faxcodec {

// Encodes one page row by row. The caller supplies the working memory: 2 * ChangeListEntries
// (width) entries for the changing elements of the current and the reference row.
class PageEncoder {
 public:
  // width: pixels per row, a multiple of 8 from 0 to 65,535.
  PageEncoder(Coding coding, int width, std::int32_t* changeMemory, BitWriter& out);

  PageEncoder(const PageEncoder&) = delete;
  PageEncoder& operator=(const PageEncoder&) = delete;

  // Codes one row: its first width pixels, packed most significant bit first, 1 = black.
  void EncodeRow(const std::uint8_t* row);

  // Codes the end of the page (RTC or EOFB) and pads the last byte with zeros. Returns false if
  // the sink refused bytes at any point.
  bool Finish();

 private:
  void EncodeOneDimensional(int changeCount);
  void EncodeTwoDimensional();

  Coding coding_;
  int width_;
  std::int32_t* current_;    // changes of the row being coded
  std::int32_t* reference_;  // changes of the row above (Group 4)
  BitWriter& out_;
};

}  // namespace faxcodec
