// Moving pages between the host's bitmaps and the images the tool reads and writes.
#pragma once

#include <string>

#include "faxhost/bitmap.h"
#include "faxhost/fax_file.h"
#include "imageio/image.h"

namespace faxpage {

// Fax pages are recorded 16 pixels at a time across: a narrower last group would be lost, so
// images are widened with white to the next multiple of 16.
inline constexpr int kWidthUnit = 16;
// Largest width and height a page records (16-bit fields; the width a multiple of 16).
inline constexpr int kMaxPageWidth = 65520;
inline constexpr int kMaxPageHeight = 65535;

// The pixels of bitmap as an image view, with its resolution.
imageio::BitView ViewOf(const faxhost::Bitmap& bitmap);
// The pixels of a loaded page as an image view, with the resolution fltInfo reports for it.
imageio::BitView ViewOf(const faxhost::Bitmap& bitmap, const faxhost::PageInfo& info);

// Copies image into bitmap, widened to a multiple of 16 pixels, with the image's resolution or
// fallback when it records none. False with a message when the image cannot be a fax page.
bool ToFaxBitmap(const imageio::BitImage& image, imageio::Resolution fallback,
                 faxhost::Bitmap* bitmap, std::string* error);

// Loads page number of file into bitmap; true when the page is damaged. A damaged page still
// gives its decoded rows, and a warning names the file as shownName, the page and the rows.
// Other failures throw a FileError.
bool LoadPageReporting(const faxhost::FaxFile& file, const std::string& shownName, int number,
                       faxhost::Bitmap* bitmap);

}  // namespace faxpage
