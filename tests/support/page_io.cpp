/*
 * Each helper takes a test page or a page number through one entry point of the module and returns
 * its answer. The requests and bitmaps live on the stack, so the host bitmap is released on return
 * and the caller keeps plain values.
 */
#include "support/page_io.h"

#include <gtest/gtest.h>

#include "host/bitmap_services.h"
#include "host/host_file.h"
#include "module/entry_points.h"
#include "support/load_request.h"
#include "support/page_bitmap.h"
#include "support/save_request.h"

namespace faxtest {

std::int32_t SavePage(const std::string& path, const BitPage& page, std::int32_t format,
                      std::int32_t yResolution, std::int32_t value40) {
  SourceBitmap bitmap(page, 204, yResolution);
  SaveRequest request = MakeSaveRequest(path, bitmap.get(), format);
  request.value40 = value40;
  return fltSave(&request);
}

BitPage LoadPage(const std::string& path, std::int32_t number, std::int32_t& status) {
  const LoadedBitmap loaded(path, number);
  // The page is converted whatever fltLoad answered, so status tells a failed load.
  status = loaded.status();
  return PageOfBitmap(loaded.bitmap());
}

BitPage LoadPage(const std::string& path, std::int32_t number) {
  std::int32_t status = 0;
  BitPage page = LoadPage(path, number, status);
  // A failed expectation doesn't end the test: the page is still returned.
  EXPECT_EQ(status, 1) << "page " << number;
  return page;
}

PageInfo DescribePage(const std::string& path, std::int32_t number) {
  HostFile file(path);
  PageInfo described;
  // fltInfo is called even when the open failed; opened tells the two cases apart.
  described.opened = file.IsOpen();
  HostOptions options{};
  options.infoFlags = kHostOptionCountPages;
  InfoRequest request{};
  request.handle = file.handle();
  request.info = &described.info;
  request.pageNumber = number;
  request.options = &options;
  described.status = fltInfo(&request);
  return described;
}

}  // namespace faxtest
