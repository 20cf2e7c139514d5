// What fltSave stores, read by an independent decoder: libtiff decodes the compressed data of
// every saved page back into the image, and fltInfo describes the page as it was saved.
#include <gtest/gtest.h>

#include "save_fixture.h"
#include "support/libtiff_peer.h"
#include "support/page_io.h"

namespace {

using faxtest::BitPage;
using faxtest::Bytes;
using faxtest::ReadChain;
using faxtest::TempDir;

// The name also becomes part of the test's name, so it has to be unique and made of letters and
// digits only. A yResolution other than 196 is expected back from fltInfo as 98.
struct PeerCase {
  std::string name;
  int width, height;
  std::int32_t format;  // 70 Group 4, 69 Group 3
  std::int32_t yResolution;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in PeerCase's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const PeerCase& c, std::ostream* out) {
  *out << c.name;
}

class SavedPageReadByLibtiff : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SavedPageReadByLibtiff, DecodesToTheImageAndIsDescribedAsSaved) {
  const PeerCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("page");
  const BitPage page = faxtest::StrokePage(c.width, c.height, 11);
  ASSERT_EQ(faxtest::SavePage(path, page, c.format, c.yResolution), 1);

  const auto chain = ReadChain(faxtest::ReadBytes(path));
  ASSERT_EQ(chain.size(), 1u);
  // Clearing the low four bits rounds down to whole 16-pixel columns: 999 and 1001 both become
  // 992, while 1728 and 16 stay as they are.
  const int recordedWidth = c.width & ~15;
  // The compressed data carries no width of its own, so the decoder has to be told the recorded
  // one; with 999 instead of 992 the rows would not line up.
  const auto decoded = faxtest::DecodeWithLibtiff(
      chain[0].data, recordedWidth, c.height,
      c.format == 70 ? faxtest::TiffCoding::kGroup4 : faxtest::TiffCoding::kGroup3OneD);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == faxtest::Recorded(page));

  // The 999 x 300 page gives 62 columns in 8 bytes and 18 bands, so 144 bytes are expected. The 16
  // x 40 page has a one-byte row, which the cut to an even length reduces to nothing, so its
  // expected thumbnail is empty.
  EXPECT_EQ(chain[0].thumbnail,
            faxtest::StoredPart(faxtest::ReferenceThumbnail(page, recordedWidth, c.height),
                                recordedWidth, c.height));

  const faxtest::PageInfo described = faxtest::DescribePage(path, 1);
  ASSERT_TRUE(described.opened);
  ASSERT_EQ(described.status, 1);
  const FileInfo& info = described.info;
  EXPECT_EQ(info.format, c.format == 70 ? 70 : 69);
  EXPECT_EQ(info.width, recordedWidth);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.bitsPerPixel, 1);
  EXPECT_EQ(info.pageTotal, 1);
  EXPECT_EQ(info.xResolution, 204);
  EXPECT_EQ(info.yResolution, c.yResolution == 196 ? 196 : 98);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedPageReadByLibtiff,
                         testing::Values(PeerCase{"Group4Letter", 1728, 2292, 70, 196},
                                         PeerCase{"Group3Letter", 1728, 1100, 69, 98},
                                         PeerCase{"Group4OddWidth", 999, 300, 70, 196},
                                         PeerCase{"Group3OddWidth", 1001, 300, 69, 196},
                                         PeerCase{"Group4Narrow", 16, 40, 70, 196}),
                         [](const testing::TestParamInfo<PeerCase>& info) {
                           return info.param.name;
                         });

}  // namespace
