// Pages saved by fltSave and loaded again by fltLoad: the same image, cropped to the recorded
// width, described by fltInfo as saved, with the thumbnail the image reduces to.
#include <gtest/gtest.h>

#include "filter/entry_points.h"
#include "hostkernel/bitmap_services.h"
#include "hostkernel/fault_injection.h"
#include "save_fixture.h"
#include "support/host_file.h"

namespace {

using faxtest::BitPage;
using faxtest::Bytes;
using faxtest::ReadChain;
using faxtest::SourceBitmap;
using faxtest::TempDir;

// The page as the file keeps it: cropped to the recorded width (a multiple of 16) and to the
// recorded height (16 bits).
BitPage Recorded(const BitPage& page) {
  BitPage recorded = BitPage::White(page.width & ~15, page.height & 0xFFFF);
  for (int y = 0; y < recorded.height; ++y) {
    for (int x = 0; x < recorded.width; ++x) recorded.Set(x, y, page.Pixel(x, y));
  }
  return recorded;
}

// Page number of path loaded by fltLoad, as packed rows.
BitPage Load(const std::string& path, std::int32_t number) {
  HostBitmap bitmap{};
  LoadRequest request{};
  request.fileName = path.c_str();
  request.bitmap = &bitmap;
  request.pageNumber = number;
  EXPECT_EQ(fltLoad(&request), 1) << "page " << number;
  BitPage page = BitPage::White(bitmap.width, bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      page.Set(
          x, y,
          (bitmap.pixels[static_cast<std::size_t>(y) * bitmap.rowStride + x / 8] >> (7 - x % 8)) &
              1);
    }
  }
  hostBitmapRelease(&bitmap);
  return page;
}

FileInfo Describe(const std::string& path, std::int32_t number) {
  faxtest::HostFile file(path);
  EXPECT_TRUE(file.ok());
  FileInfo info{};
  HostOptions options{};
  options.infoFlags = kHostOptionCountPages;
  InfoRequest request{};
  request.handle = file.handle();
  request.info = &info;
  request.pageNumber = number;
  request.options = &options;
  EXPECT_EQ(fltInfo(&request), 1);
  return info;
}

struct Saved {
  BitPage page;
  std::int32_t format;
  std::int32_t yResolution;
};

TEST(SaveAndLoad, EveryPageOfAFileComesBackAsSaved) {
  hostkernel::ResetFaults();
  TempDir dir;
  const std::string path = dir.File("pages");
  const std::vector<Saved> pages = {
      {faxtest::StrokePage(1728, 2292, 1), 70, 196}, {faxtest::StrokePage(1728, 1146, 2), 69, 98},
      {faxtest::StrokePage(999, 300, 3), 70, 196},   {faxtest::StrokePage(1001, 333, 4), 69, 196},
      {faxtest::StrokePage(100, 40, 5), 70, 98},     {faxtest::StrokePage(15, 20, 6), 70, 196},
      {faxtest::StrokePage(64, 7, 7), 69, 196},
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SourceBitmap bitmap(pages[i].page, 204, pages[i].yResolution);
    SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get(), pages[i].format);
    request.value40 = i == 0 ? 0 : 2;  // the first creates the file, the others append
    ASSERT_EQ(fltSave(&request), 1) << "page " << i + 1;
  }

  const auto chain = ReadChain(faxtest::ReadBytes(path));
  ASSERT_EQ(chain.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto number = static_cast<std::int32_t>(i + 1);
    const BitPage expected = Recorded(pages[i].page);
    EXPECT_TRUE(Load(path, number) == expected) << "page " << number;

    const FileInfo info = Describe(path, number);
    EXPECT_EQ(info.format, pages[i].format) << "page " << number;
    EXPECT_EQ(info.width, expected.width) << "page " << number;
    EXPECT_EQ(info.height, expected.height) << "page " << number;
    EXPECT_EQ(info.pageNumber, number);
    EXPECT_EQ(info.pageTotal, static_cast<std::int32_t>(pages.size()));
    EXPECT_EQ(info.yResolution, pages[i].yResolution) << "page " << number;

    EXPECT_EQ(chain[i].thumbnail,
              faxtest::StoredPart(
                  faxtest::ReferenceThumbnail(pages[i].page, expected.width, expected.height),
                  expected.width, expected.height))
        << "page " << number;
  }
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
  EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
}

}  // namespace
