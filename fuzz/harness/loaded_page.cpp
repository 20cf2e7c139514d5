/*
 * LoadPage copies status and geometry out of the loaded bitmap and has PixelDigest fold its rows
 * into one 64-bit value, all while the bitmap's owner is still in scope.
 */
#include "loaded_page.h"

#include "host/bitmap_services.h"
#include "module/entry_points.h"
#include "support/load_request.h"

namespace faxfuzz {

std::uint64_t PixelDigest(const HostBitmap& bitmap, std::int32_t width) {
  std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
  if (bitmap.pixels == nullptr) return digest;
  const std::int32_t fullBytes = width / 8;
  const int tailBits = width % 8;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride;
    for (std::int32_t x = 0; x < fullBytes; ++x) digest = (digest ^ row[x]) * 1099511628211ull;
    if (tailBits != 0) {
      // Keeps the leftmost tailBits pixels: width 11 leaves 3, so the mask is 0xE0 and stray
      // padding bits cannot alter the digest.
      const auto mask = static_cast<std::uint8_t>(0xFF << (8 - tailBits));
      digest = (digest ^ (row[fullBytes] & mask)) * 1099511628211ull;
    }
  }
  return digest;
}

LoadedPage LoadPage(const std::string& path, std::int32_t number) {
  const faxtest::LoadedBitmap loaded(path, number);
  const HostBitmap& bitmap = loaded.bitmap();
  LoadedPage page;
  page.status = loaded.status();
  page.width = bitmap.width;
  page.height = bitmap.height;
  page.digest = PixelDigest(bitmap, bitmap.width);
  return page;
}

}  // namespace faxfuzz
