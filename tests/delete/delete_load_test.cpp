// After a deletion the pages that remain still decode to the images they held: pages of text
// compressed by libtiff's coder, deleted from in place, then loaded back through fltLoad and
// the fax codec library.
#include <gtest/gtest.h>

#include "delete_fixture.h"
#include "support/bench_bit_page.h"
#include "support/bit_page.h"
#include "support/libtiff_peer.h"
#include "support/page_io.h"

namespace deletetest {
namespace {

using faxtest::BitPage;
using faxtest::TiffCoding;

BitPage Text(int width, int height, unsigned seed) {
  return faxtest::FromBenchPage(faxbench::TextPage(width, height, seed));
}

// A page of text as libtiff codes it, with a thumbnail-sized block behind the data.
PageRecipe TextPage(const BitPage& image, TiffCoding coding, bool group3) {
  PageRecipe recipe = faxtest::LibtiffPageRecipe(image, coding, !group3);
  recipe.thumbRowBytes = static_cast<std::uint8_t>((image.width / 16 + 15) / 16 * 2);
  recipe.thumbRows = static_cast<std::uint8_t>(image.height / 16);
  return recipe;
}

struct LoadCase {
  const char* name;
  std::int32_t request;
  std::vector<std::size_t> remaining;  // which of the original images remain, in order
};
void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.name;
}

class RemainingPages : public DeleteTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RemainingPages, StillLoadToTheirImages) {
  // Page 2 is a whole letter-sized page, too big to move in one chunk of the transfer buffer.
  const std::vector<BitPage> images{Text(1728, 700, 11), Text(1728, 2292, 12), Text(1728, 500, 13)};
  const std::vector<PageRecipe> pages{TextPage(images[0], TiffCoding::kGroup4, false),
                                      TextPage(images[1], TiffCoding::kGroup3TwoDFillBits, true),
                                      TextPage(images[2], TiffCoding::kGroup3OneD, true)};
  ASSERT_GT(pages[1].data.size(), 32768u) << "page 2 must move in more than one chunk";
  const std::string path = Write(BuildFaxFile(pages));

  ASSERT_EQ(Delete(path, GetParam().request), 1);

  const auto& remaining = GetParam().remaining;
  EXPECT_EQ(CountPages(path), static_cast<std::int32_t>(remaining.size()));
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    std::int32_t status = 0;
    const BitPage loaded = faxtest::LoadPage(path, static_cast<std::int32_t>(i + 1), status);
    EXPECT_EQ(status, 1) << "page " << i + 1;
    EXPECT_TRUE(loaded == images[remaining[i]]) << "page " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemainingPages,
                         ::testing::Values(LoadCase{"Page1", 1, {1, 2}},
                                           LoadCase{"Page2", 2, {0, 2}},
                                           LoadCase{"Page3", 3, {0, 1}},
                                           LoadCase{"LastPage", -1, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace deletetest
