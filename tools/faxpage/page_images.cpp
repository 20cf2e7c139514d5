/*
 * Describes a bitmap's pixels as an image view; the overload for decoded pages builds on the other
 * and replaces only the resolution.
 */
#include "page_images.h"

namespace faxpage {

imageio::BitView ViewOf(const Bitmap& bitmap) {
  return {bitmap.bits.data(),
          bitmap.width,
          bitmap.height,
          static_cast<int>(bitmap.stride),
          {bitmap.xDpi, bitmap.yDpi}};
}

imageio::BitView ViewOf(const Bitmap& bitmap, const PageInfo& info) {
  imageio::BitView view = ViewOf(bitmap);
  view.resolution = {info.xDpi(), info.yDpi()};
  return view;
}

}  // namespace faxpage
