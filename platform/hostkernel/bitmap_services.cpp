// Pixel storage for host bitmaps: 1-bit rows padded to 8 bytes, so that a codec may work on
// whole 64-bit words, and allocated zeroed (white).
#include <cstdlib>

#include "host/bitmap_services.h"

namespace {

constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 31;

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL hostBitmapAllocate(HostBitmap* bitmap,
                                                                 std::int32_t width,
                                                                 std::int32_t height) {
  hostBitmapRelease(bitmap);
  if (width < 0 || height < 0) return 0;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 63) / 64 * 8;
  const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
  if (bytes > kMaxBitmapBytes) return 0;
  void* pixels = std::calloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes), 1);
  if (pixels == nullptr) return 0;
  bitmap->pixels = static_cast<std::uint8_t*>(pixels);
  bitmap->bitsPerPixel = 1;
  bitmap->rowStride = static_cast<std::int32_t>(stride);
  bitmap->width = width;
  bitmap->height = height;
  return 1;
}

extern "C" HOST_EXPORT void HOST_CALL hostBitmapRelease(HostBitmap* bitmap) {
  std::free(bitmap->pixels);
  bitmap->pixels = nullptr;
  bitmap->rowStride = 0;
  bitmap->width = 0;
  bitmap->height = 0;
}
