// Pages saved by fltSave and loaded again by fltLoad: the same image, cropped to the recorded
// width, described by fltInfo as saved, with the thumbnail the image reduces to.
#include <gtest/gtest.h>

#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "save_fixture.h"
#include "support/page_io.h"

namespace {

using faxtest::BitPage;
using faxtest::Bytes;
using faxtest::LoadPage;
using faxtest::ReadChain;
using faxtest::Recorded;
using faxtest::TempDir;

// One page to save, with the request values that fltInfo must report back unchanged.
struct Saved {
  BitPage page;
  std::int32_t format;
  std::int32_t yResolution;
};

TEST(SaveAndLoad, EveryPageOfAFileComesBackAsSaved) {
  // This is a plain TEST without the CleanHostTest fixture, so it resets the fault seam itself and
  // checks the open handles and live buffers at the end.
  hostkernel::ResetFaults();
  TempDir dir;
  const std::string path = dir.File("pages");
  // Recorded widths are multiples of 16: 999 and 1001 both come back as 992, 100 as 96 and 15 as
  // 0. The last page, 7 rows high, has no complete band of 16 rows and so no thumbnail rows.
  const std::vector<Saved> pages = {
      {faxtest::StrokePage(1728, 2292, 1), 70, 196}, {faxtest::StrokePage(1728, 1146, 2), 69, 98},
      {faxtest::StrokePage(999, 300, 3), 70, 196},   {faxtest::StrokePage(1001, 333, 4), 69, 196},
      {faxtest::StrokePage(100, 40, 5), 70, 98},     {faxtest::StrokePage(15, 20, 6), 70, 196},
      {faxtest::StrokePage(64, 7, 7), 69, 196},
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The first creates the file, the others append.
    ASSERT_EQ(faxtest::SavePage(path, pages[i].page, pages[i].format, pages[i].yResolution,
                                i == 0 ? 0 : 2),
              1)
        << "page " << i + 1;
  }

  const auto chain = ReadChain(faxtest::ReadBytes(path));
  // Must stop the test on a mismatch, since the loop below indexes chain by page.
  ASSERT_EQ(chain.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto number = static_cast<std::int32_t>(i + 1);
    const BitPage expected = Recorded(pages[i].page);
    EXPECT_TRUE(LoadPage(path, number) == expected) << "page " << number;

    const faxtest::PageInfo described = faxtest::DescribePage(path, number);
    EXPECT_TRUE(described.opened);
    EXPECT_EQ(described.status, 1);
    const FileInfo& info = described.info;
    EXPECT_EQ(info.format, pages[i].format) << "page " << number;
    EXPECT_EQ(info.width, expected.width) << "page " << number;
    EXPECT_EQ(info.height, expected.height) << "page " << number;
    EXPECT_EQ(info.pageNumber, number);
    // Page 1 was saved with a count of 1, so this holds only if each append updated the earlier
    // headers.
    EXPECT_EQ(info.pageTotal, static_cast<std::int32_t>(pages.size()));
    // The header keeps just a fine flag, so only values such as 98 and 196 survive the round trip.
    EXPECT_EQ(info.yResolution, pages[i].yResolution) << "page " << number;

    // The reference takes the uncropped page and the recorded size: 1728 x 2292 gives 143 rows of
    // 14 bytes.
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
