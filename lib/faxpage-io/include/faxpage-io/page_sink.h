// The receiving end of a page being read. A reader announces each page's geometry, then hands
// over its rows top to bottom, one row at a time, so that no reader needs to hold a whole page
// (only an interlaced PNG forces one to) and a 1-bit page never passes through 8-bit grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "faxpage-io/image.h"
#include "faxpage-io/row_run.h"

namespace faxpage::io {

// What a reader knows of a page before its rows.
struct PageLayout {
  int width = 0;
  int height = 0;
  Resolution resolution;  // as the file records it; 0 when it records none
  bool bilevel = false;   // rows come through BitRow, else through GreyRow
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Announces the next page. False with a message in error refuses it; the reader then
  // stops and sends nothing more. Must not throw.
  virtual bool Begin(const PageLayout& layout, std::string* error) = 0;
  // The next row of a bilevel page: (width + 7) / 8 bytes, most significant bit first,
  // 1 = black; bits past the width may hold anything. Called exactly height times.
  virtual void BitRow(const std::uint8_t* row) = 0;
  // The next row of a grey page: width bytes, 0 black to 255 white. Called height times.
  virtual void GreyRow(const std::uint8_t* row) = 0;
  // Room for all the rows of a bilevel page, rowBytes ((width + 7) / 8) each and one right
  // after the other, for a reader that can store them there at once (a TIFF's strips read or
  // decoded straight into it, with no copy of a row); the reader then calls RowsStored once in
  // place of the height calls of BitRow. nullptr when the sink does not keep rows as they come
  // (it scales them, or keeps them further apart): BitRow is the way then. Asked at most once
  // a page, before any row.
  virtual std::uint8_t* RowStorage(std::size_t rowBytes) {
    (void)rowBytes;
    return nullptr;
  }
  // Every row of the page is at RowStorage, top to bottom; bits past the width may hold anything.
  virtual void RowsStored() {}
  // Offers the rows of a bilevel page as the run of the file that holds them, in place of
  // delivering them: true when the sink takes the run and will read the rows itself
  // (ReadRowRun), false when it wants them now (through RowStorage or BitRow then). Offered
  // at most once a page, before any row.
  virtual bool TakeRowRun(const RowRun& run) {
    (void)run;
    return false;
  }
};

}  // namespace faxpage::io
