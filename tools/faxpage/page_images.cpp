#include "page_images.h"

#include <cstring>

#include "faxhost/status_message.h"
#include "reporting.h"

namespace faxpage {

imageio::BitView ViewOf(const faxhost::Bitmap& bitmap) {
  return {bitmap.Row(0),
          bitmap.width(),
          bitmap.height(),
          bitmap.stride(),
          {bitmap.xResolution(), bitmap.yResolution()}};
}

imageio::BitView ViewOf(const faxhost::Bitmap& bitmap, const faxhost::PageInfo& info) {
  imageio::BitView view = ViewOf(bitmap);
  view.resolution = {info.xResolution, info.yResolution};
  return view;
}

bool ToFaxBitmap(const imageio::BitImage& image, imageio::Resolution fallback,
                 faxhost::Bitmap* bitmap, std::string* error) {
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
  if (!bitmap->Allocate(width, image.height)) {
    *error = "not enough memory for the page";
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image.stride);
  for (int y = 0; y < image.height && bytes > 0; ++y) {
    std::memcpy(bitmap->Row(y), image.rows.data() + y * bytes, bytes);
    // Bits past the image's last pixel are white.
    if (image.width % 8 != 0) {
      bitmap->Row(y)[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - image.width % 8));
    }
  }
  const imageio::Resolution resolution = image.resolution.known() ? image.resolution : fallback;
  bitmap->SetResolution(resolution.x, resolution.y);
  return true;
}

bool LoadPageReporting(const faxhost::FaxFile& file, const std::string& shownName, int number,
                       faxhost::Bitmap* bitmap) {
  const std::int32_t status = file.LoadPage(number, bitmap);
  if (status == faxhost::kDamagedData) {
    ReportWarning(shownName, "page " + std::to_string(number) + " is damaged: " +
                                 DescribeDamage(bitmap->damagedRows(), bitmap->firstDamagedRow()));
    return true;
  }
  RequireSuccess(status, file.path(), shownName, "page " + std::to_string(number) + ": ");
  return false;
}

}  // namespace faxpage
