// What the benchmarks share for libtiff and the host: the tags of a one-strip bilevel TIFF of a
// page, and a host bitmap holding a copy of a page.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench_pages.h"
#include "host/bitmap_services.h"
#include "host/host_bitmap.h"

namespace faxbench {

// The page's geometry as one strip of 1-bit rows, most significant bit first, 1 = black (the
// compression and its options are the caller's).
inline void SetPageTags(TIFF* tif, const Page& page) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// The same with libtiff's CCITT coder: Group 4 when group4, else Group 3 with group3Options
// (GROUP3OPT_* bits).
inline void SetCcittTags(TIFF* tif, const Page& page, bool group4, std::uint32_t group3Options) {
  SetPageTags(tif, page);
  if (group4) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  } else {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
  }
}

// Gives bitmap storage from the host's bitmap services and copies the page's rows into it.
// Returns false when the host has no storage for it.
inline bool CopyToBitmap(const Page& page, HostBitmap* bitmap) {
  if (hostBitmapAllocate(bitmap, page.width, page.height) != 1) return false;
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(bitmap->pixels + static_cast<std::size_t>(y) * bitmap->rowStride,
                page.rows.data() + static_cast<std::size_t>(y) * page.stride,
                static_cast<std::size_t>(page.stride));
  }
  return true;
}

}  // namespace faxbench
