// Moving pages between the faxpage library's bitmaps and the images read and written here.
#pragma once

#include <string>

#include "faxpage-io/export.h"
#include "faxpage-io/image.h"
#include "faxpage/faxpage.h"

namespace faxpage::io {

// The pixels of bitmap as an image view, with its resolution.
FAXPAGE_IO_API BitView ViewOf(const Bitmap& bitmap);
// The pixels of a decoded page as an image view, with the resolution its header records.
FAXPAGE_IO_API BitView ViewOf(const Bitmap& bitmap, const PageInfo& info);

}  // namespace faxpage::io
