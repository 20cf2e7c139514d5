// Encoding and decoding fax page data in memory, with no file involved: for programs that
// encode pages on several threads before appending them in order, or that decode data found
// elsewhere (a byte range of a damaged file, a strip of a TIFF). Every function here may be
// called from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "faxpage/export.h"
#include "faxpage/records.h"

namespace faxpage {

// Widens image with white to the next multiple of 16 pixels, the steps in which a page header
// records its width, so that Encode keeps every column: the pixels from the old width on are
// cleared, and the rows are laid out anew (a stride of the new width's bytes) only when their
// stride leaves no room. An empty image, or one with too little storage for its rows, is left
// as it is (Encode says what is wrong with it).
FAXPAGE_API void WidenToPageWidth(Bitmap& image);

// Encodes image as a page: its width rounded down to a multiple of 16 (what a page header
// records; WidenToPageWidth first keeps every column), Group 4 as T.6 with EOFB, Group 3 as T.4
// one-dimensional with an EOL before every row and RTC; fine when the image's rows are closer than
// half its pixel pitch across (yDpi > xDpi / 2); the thumbnail reduced from the image as a save by
// the filter module reduces it. Throws Error(kBadImage) for an image wider or taller than 65,535
// pixels or with too little storage for its rows.
FAXPAGE_API EncodedPage Encode(const Bitmap& image, Coding coding);

// Decodes size bytes at data as a page of width x height pixels. Never throws for damaged data:
// the result says which rows were lost (white) and how many bytes the decoder took in. Throws
// Error(kBadImage) for a width outside 0 to 65,535 or a negative height. yDpi of the image is
// 196 when fine, else 98.
FAXPAGE_API DecodedPage DecodeData(Coding coding, const std::uint8_t* data, std::size_t size,
                                   int width, int height, bool fine);

// Checks size bytes at data as a page of width x height pixels without an image: the verdict
// DecodeData gives for the same data (damage, bytes taken in, Group 3 layout), at about two
// thirds of its cost and without memory for the pixels. Same throws as DecodeData.
FAXPAGE_API PageVerdict ValidateData(Coding coding, const std::uint8_t* data, std::size_t size,
                                     int width, int height);

// The stored thumbnail of an image as Encode makes it: thumbRowBytes and thumbRows set, the
// rows in thumbnail. The other fields of the result are left as they are.
FAXPAGE_API void ReduceThumbnail(const Bitmap& image, int recordedWidth, EncodedPage& page);

}  // namespace faxpage
