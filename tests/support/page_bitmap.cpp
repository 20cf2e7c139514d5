/*
 * Copies pixels row by row between a BitPage and a host bitmap, stepping each side by its own
 * stride because the two may space their rows differently.
 */
#include "support/page_bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace faxtest {

SourceBitmap::SourceBitmap(const BitPage& page, std::int32_t xResolution,
                           std::int32_t yResolution) {
  if (!bitmap_.Allocate(page.width, page.height)) throw std::runtime_error("no bitmap storage");
  for (int y = 0; y < page.height; ++y) {
    // The page's stride sets how many bytes are copied, so a bitmap row must be at least that
    // long.
    std::memcpy(bitmap_->pixels + static_cast<std::size_t>(y) * bitmap_->rowStride,
                page.rows.data() + static_cast<std::size_t>(y) * page.stride,
                static_cast<std::size_t>(page.stride));
  }
  bitmap_->xResolution = xResolution;
  bitmap_->yResolution = yResolution;
  bitmap_->firstDamagedRow = -1;
}

BitPage PageOfBitmap(const HostBitmap& bitmap) {
  BitPage page = BitPage::White(bitmap.width, bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride;
    std::copy(row, row + page.stride,
              page.rows.begin() + static_cast<std::ptrdiff_t>(y) * page.stride);
  }
  // Bits past the width came along with each row's last byte and would upset a bytewise
  // comparison.
  page.ClearPadding();
  return page;
}

}  // namespace faxtest
