#include "page_images.h"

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
