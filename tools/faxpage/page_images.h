// Moving pages between the library's bitmaps and the images the tool reads and writes.
#pragma once

#include <string>

#include "faxpage/faxpage.h"
#include "imageio/image.h"

namespace faxpage {

// Fax pages are recorded 16 pixels at a time across: a narrower last group would be lost, so
// images are widened with white to the next multiple of 16.
inline constexpr int kWidthUnit = 16;
// Largest width and height a page records (16-bit fields; the width a multiple of 16).
inline constexpr int kMaxPageWidth = 65520;
inline constexpr int kMaxPageHeight = 65535;

// The pixels of bitmap as an image view, with its resolution.
imageio::BitView ViewOf(const Bitmap& bitmap);
// The pixels of a decoded page as an image view, with the resolution its header records.
imageio::BitView ViewOf(const Bitmap& bitmap, const PageInfo& info);

// Copies image into bitmap, widened to a multiple of 16 pixels, with the image's resolution or
// fallback when it records none. False with a message when the image cannot be a fax page.
bool ToFaxBitmap(const imageio::BitImage& image, imageio::Resolution fallback, Bitmap* bitmap,
                 std::string* error);

}  // namespace faxpage
