// A contact sheet: small pictures of a file's pages in a grid of cells of one size, each with
// its page number under it, for looking at a file at a glance.
#pragma once

#include <cstdint>
#include <vector>

#include "faxpage-io/image.h"
#include "pixel_counts.h"

namespace faxpage {

// The largest picture of a page in its cell: a letter or A4 page at fine resolution reduced
// about 16 times (1728 pixels across become 108).
inline constexpr int kCellWidth = 108;
inline constexpr int kCellHeight = 144;

// The page as a greyscale picture that fits a kCellWidth x kCellHeight cell with the page's
// true aspect ratio: rows count by the page's vertical resolution, so a standard page (98
// rows per inch) is drawn twice as tall for its rows as a fine one (196). Each picture pixel
// is the share of white in the block of the page it stands for. Pages are reduced, never
// enlarged, and every picture is at least one pixel each way.
io::GrayImage ReducePage(const io::BitView& page);
// The same with countRow counting the pixels of the page's rows (any way gives the same picture).
io::GrayImage ReducePage(const io::BitView& page, pixel_counts::RowCounter countRow);

// Where the cells of a sheet of count pages lie: rows of up to six cells, each row of cells a
// band of the sheet, followed by a margin. The cell size is the same whatever the pages, so
// that one odd page (20,000 pixels wide) does not shrink the others.
struct SheetLayout {
  int columns = 1;     // cells in a band
  int bands = 1;       // bands, the last one possibly not full
  int width = 0;       // the sheet's width
  int bandHeight = 0;  // rows of one band
  int height = 0;      // the sheet's height: every band and the bottom margin
};
SheetLayout LayOutSheet(int count);

// One band of the sheet: pictures (at most layout.columns of them) framed and centred in their
// cells from the left, numbers[i] written under pictures[i]; layout.width x layout.bandHeight
// pixels. Sheet row y lies in band y / bandHeight; the rows below the last band are
// background (BackgroundRow).
io::GrayImage DrawSheetBand(const SheetLayout& layout, const std::vector<io::GrayImage>& pictures,
                            const std::vector<int>& numbers);

// A row of the sheet's background, layout.width pixels.
std::vector<std::uint8_t> BackgroundRow(const SheetLayout& layout);

}  // namespace faxpage
