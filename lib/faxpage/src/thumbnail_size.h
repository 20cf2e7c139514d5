// The size of the thumbnail stored with a page, as the filter module's save gives it: one bit
// per 16 x 16 pixels of the recorded width and of the height, rows cut to an even length of at
// most 254 bytes, at most 255 rows. Reading a page compares against it, writing one follows it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace faxpage {

// The reduced and the stored size of a thumbnail.
struct ThumbnailSize {
  std::uint32_t width = 0;           // thumbnail pixels across (recorded width / 16)
  std::uint32_t height = 0;          // thumbnail rows reduced (height / 16)
  std::uint32_t rowBytes = 0;        // bytes of a reduced row, (width + 7) / 8
  std::uint32_t storedRowBytes = 0;  // bytes of a stored row
  std::uint32_t storedRows = 0;      // rows stored
  std::uint64_t storedBytes() const { return std::uint64_t{storedRowBytes} * storedRows; }
};

// The thumbnail of a page whose header records recordedWidth and height.
inline ThumbnailSize ThumbnailSizeOf(int recordedWidth, int height) {
  constexpr std::uint32_t kMaxRowBytes = 254;  // stored rows are even and fit a byte
  constexpr std::uint32_t kMaxRows = 255;
  ThumbnailSize size;
  size.width = static_cast<std::uint32_t>(std::max(recordedWidth, 0)) / 16;
  size.height = static_cast<std::uint32_t>(std::max(height, 0)) / 16;
  size.rowBytes = (size.width + 7) / 8;
  size.storedRowBytes = std::min(size.rowBytes & ~1u, kMaxRowBytes);
  size.storedRows = std::min(size.height, kMaxRows);
  return size;
}

}  // namespace faxpage
