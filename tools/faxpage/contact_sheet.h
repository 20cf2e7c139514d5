// A contact sheet: small pictures of a file's pages in a grid, each with its page number under
// it, for looking at a file at a glance.
#pragma once

#include <vector>

#include "imageio/image.h"

namespace faxpage {

// Each thumbnail pixel stands for a 16 x 16 block of the page (as the thumbnails that fax page
// files carry), shaded by how much of the block is black.
inline constexpr int kThumbnailScale = 16;

// The page reduced kThumbnailScale times in each direction, as greyscale.
imageio::GrayImage ReducePage(const imageio::BitView& page);

// The sheet of thumbnails in rows of up to six, each framed, numbers[i] written under
// thumbnails[i].
imageio::GrayImage BuildContactSheet(const std::vector<imageio::GrayImage>& thumbnails,
                                     const std::vector<int>& numbers);

}  // namespace faxpage
