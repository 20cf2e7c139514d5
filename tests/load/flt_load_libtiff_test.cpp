// fltLoad of pages whose data libtiff encoded, placed in a fax page file as its page data: a
// Group 3 page and a Group 4 page of text come back exactly.
#include <gtest/gtest.h>

#include "host/bitmap_services.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "support/bench_bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "support/page_io.h"

namespace {

using faxtest::BitPage;
using faxtest::PageRecipe;
using faxtest::TiffCoding;

BitPage Text(int width, int height, unsigned seed) {
  return faxtest::FromBenchPage(faxbench::TextPage(width, height, seed));
}

TEST(FltLoadLibtiff, LoadsGroup3AndGroup4PagesOfText) {
  const BitPage first = Text(1728, 400, 7);
  const BitPage second = Text(1728, 300, 8);
  PageRecipe group3;
  group3.compression = 0;
  group3.fineResolution = 0;
  group3.width = 1728;
  group3.height = 400;
  group3.data = faxtest::EncodeWithLibtiff(first, TiffCoding::kGroup3TwoDFillBits);
  group3.thumbRowBytes = 108;
  group3.thumbRows = 25;
  PageRecipe group4;
  group4.width = 1728;
  group4.height = 300;
  group4.data = faxtest::EncodeWithLibtiff(second, TiffCoding::kGroup4);

  faxtest::TempDir dir;
  const std::string path = dir.File("text.fax");
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({group3, group4}));
  std::int32_t status = 0;
  EXPECT_TRUE(faxtest::LoadPage(path, 1, status) == first);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(faxtest::LoadPage(path, 2, status) == second);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
}

}  // namespace
