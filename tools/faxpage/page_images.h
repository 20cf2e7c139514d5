// Moving pages between the host's bitmaps and the images the tool reads and writes.
#pragma once

#include <string>

#include "faxhost/bitmap.h"
#include "faxhost/fax_file.h"
#include "imageio/image.h"

namespace faxpage {

// The pixels of bitmap as an image view, with its resolution.
imageio::BitView ViewOf(const faxhost::Bitmap& bitmap);
// The pixels of a loaded page as an image view, with the resolution fltInfo reports for it.
imageio::BitView ViewOf(const faxhost::Bitmap& bitmap, const faxhost::PageInfo& info);

// Loads page number of file into bitmap; true when the page is damaged. A damaged page still
// gives its decoded rows, and a warning names the file as shownName, the page and the rows.
// Other failures throw a FileError.
bool LoadPageReporting(const faxhost::FaxFile& file, const std::string& shownName, int number,
                       faxhost::Bitmap* bitmap);

}  // namespace faxpage
