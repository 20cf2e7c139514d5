/*
 * Lends a bitmap's pixels to a BitView by pointer, so the bitmap must outlive the view.
 */
#include "faxpage-io/page_images.h"

namespace faxpage::io {

BitView ViewOf(const Bitmap& bitmap) {
  return {bitmap.bits.data(),
          bitmap.width,
          bitmap.height,
          static_cast<int>(bitmap.stride),
          {bitmap.xDpi, bitmap.yDpi}};
}

BitView ViewOf(const Bitmap& bitmap, const PageInfo& info) {
  BitView view = ViewOf(bitmap);
  // Only the resolution changes; pixels and stride stay the bitmap's.
  view.resolution = {info.xDpi(), info.yDpi()};
  return view;
}

}  // namespace faxpage::io
