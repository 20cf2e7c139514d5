// The peer itself: libtiff reads back what libtiff wrote, in every coding the suites use.
#include "support/libtiff_peer.h"

#include <gtest/gtest.h>

namespace {

using faxtest::BitPage;
using faxtest::TiffCoding;

// Encodes one patterned page in each coding and decodes it again, so that a mismatch elsewhere can
// be told from a fault in the peer.
TEST(LibtiffPeer, RoundTripsEveryCoding) {
  BitPage page = BitPage::White(100, 40);
  for (int y = 0; y < page.height; ++y) {
    // Start and step vary by row, giving runs of differing lengths: row 2 sets pixels 2, 7, 12 and
    // so on.
    for (int x = y; x < page.width; x += 3 + y % 5) page.Set(x, y);
  }
  for (TiffCoding coding :
       {TiffCoding::kGroup4, TiffCoding::kGroup3OneD, TiffCoding::kGroup3OneDFillBits,
        TiffCoding::kGroup3TwoD, TiffCoding::kGroup3TwoDFillBits}) {
    const auto data = faxtest::EncodeWithLibtiff(page, coding);
    EXPECT_FALSE(data.empty());
    const auto back = faxtest::DecodeWithLibtiff(data, page.width, page.height, coding);
    ASSERT_TRUE(back.has_value()) << static_cast<int>(coding);
    EXPECT_EQ(*back, page) << static_cast<int>(coding);
  }
}

}  // namespace
