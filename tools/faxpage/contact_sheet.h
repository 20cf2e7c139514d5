// A contact sheet: small pictures of a file's pages in a grid of cells of one size, each with
// its page number under it, for looking at a file at a glance.
#pragma once

#include <vector>

#include "imageio/image.h"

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
imageio::GrayImage ReducePage(const imageio::BitView& page);

// The sheet of pictures in rows of up to six cells, each picture framed and centred in its
// cell, numbers[i] written under pictures[i]. The cell size is the same whatever the pages, so
// that one odd page (20,000 pixels wide) does not shrink the others.
imageio::GrayImage BuildContactSheet(const std::vector<imageio::GrayImage>& pictures,
                                     const std::vector<int>& numbers);

}  // namespace faxpage
