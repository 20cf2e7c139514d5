#include "page_images.h"

#include <cstring>
#include <new>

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

bool ToFaxBitmap(const imageio::BitImage& image, imageio::Resolution fallback, Bitmap* bitmap,
                 std::string* error) {
  const int width = (image.width + kWidthUnit - 1) / kWidthUnit * kWidthUnit;
  if (image.width == 0 || image.height == 0) {
    *error = "the image is empty";
    return false;
  }
  if (width > kMaxPageWidth || image.height > kMaxPageHeight) {
    *error = "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " pixels; a fax page holds at most " + std::to_string(kMaxPageWidth) + " x " +
             std::to_string(kMaxPageHeight);
    return false;
  }
  try {
    *bitmap = Bitmap::White(width, image.height);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory for the page";
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image.stride);
  for (int y = 0; y < image.height && bytes > 0; ++y) {
    std::memcpy(bitmap->row(y), image.rows.data() + y * bytes, bytes);
    // Bits past the image's last pixel are white.
    if (image.width % 8 != 0) {
      bitmap->row(y)[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - image.width % 8));
    }
  }
  const imageio::Resolution resolution = image.resolution.known() ? image.resolution : fallback;
  bitmap->xDpi = resolution.x;
  bitmap->yDpi = resolution.y;
  return true;
}

}  // namespace faxpage
