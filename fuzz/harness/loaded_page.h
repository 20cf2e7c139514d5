// Loading a page through fltLoad for checks: its status, geometry and a digest of its pixels
// (row padding excluded), so that loads before and after an edit can be compared cheaply.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_bitmap.h"

namespace faxfuzz {

struct LoadedPage {
  std::int32_t status = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t digest = 0;
  bool operator==(const LoadedPage&) const = default;
};

// A digest of the first width pixels of every row of the bitmap.
std::uint64_t PixelDigest(const HostBitmap& bitmap, std::int32_t width);

// Loads page number of the file at path, releases the bitmap, and sums it up.
LoadedPage LoadPage(const std::string& path, std::int32_t number);

}  // namespace faxfuzz
