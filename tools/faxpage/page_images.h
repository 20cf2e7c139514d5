// Moving pages between the library's bitmaps and the images the tool reads and writes.
#pragma once

#include <string>

#include "faxpage/faxpage.h"
#include "imageio/image.h"

namespace faxpage {

// The pixels of bitmap as an image view, with its resolution.
imageio::BitView ViewOf(const Bitmap& bitmap);
// The pixels of a decoded page as an image view, with the resolution its header records.
imageio::BitView ViewOf(const Bitmap& bitmap, const PageInfo& info);

}  // namespace faxpage
