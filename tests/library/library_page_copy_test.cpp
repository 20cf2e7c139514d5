// A page of one file as it goes into another (CopyOfPage): copied as stored unless another
// coding is asked for, then coded anew at its resolution; and CheckPage's words for a page that
// decodes with damage.
#include <gtest/gtest.h>

#include <optional>

#include "library_support.h"

namespace librarytest {
namespace {

// The other coding.
Coding Other(Coding coding) {
  return coding == Coding::kGroup4 ? Coding::kGroup3 : Coding::kGroup4;
}

TEST(LibraryPageCopy, CopiesAsStoredUnlessTheOtherCodingIsAsked) {
  TempDir dir;
  const std::string path = dir.File("samples.fax");
  const std::vector<SamplePage> samples = SamplePages();
  SaveWithModule(path, samples);
  const FaxFile source = FaxFile::Open(path);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const faxpage::EncodedPage stored = source.ReadEncoded(i);
    const Coding own = samples[i].coding;
    for (const std::optional<Coding> asked : {std::optional<Coding>{}, std::optional(own)}) {
      const faxpage::PageCopy copy = faxpage::CopyOfPage(source, i, asked);
      EXPECT_FALSE(copy.damage.damaged);
      EXPECT_EQ(copy.page.data, stored.data) << "page " << i + 1;
      EXPECT_EQ(copy.page.thumbnail, stored.thumbnail) << "page " << i + 1;
      EXPECT_EQ(copy.page.coding, own);
    }
    // Coded anew: the other coding, the same resolution and pixels.
    const faxpage::PageCopy recoded = faxpage::CopyOfPage(source, i, Other(own));
    EXPECT_FALSE(recoded.damage.damaged);
    EXPECT_EQ(recoded.page.coding, Other(own));
    EXPECT_EQ(recoded.page.fine, stored.fine) << "page " << i + 1;
    EXPECT_EQ(recoded.page.width, stored.width);
    EXPECT_EQ(recoded.page.height, stored.height);
    FaxFile target = FaxFile::Create(dir.File("target.fax"));
    target.Append(recoded.page);
    EXPECT_EQ(ToBitPage(target.Decode(0).image), ToBitPage(source.Decode(i).image))
        << "page " << i + 1;
  }
}

// A page whose codes are garbage from their middle on: recoding reports the damage, which
// CheckPage words as the tool's check prints it.
TEST(LibraryPageCopy, ADamagedPageCodedAnewCarriesItsDamage) {
  TempDir dir;
  const std::string path = dir.File("damaged.fax");
  SaveWithModule(path, {{faxtest::RandomRuns(1728, 200, 80, 9), Coding::kGroup4, 196}});
  Bytes bytes = faxtest::ReadBytes(path);
  const faxpage::PageInfo page = FaxFile::Open(path).page(0);
  for (std::size_t i = 0; i < 16; ++i) bytes[page.dataOffset + page.dataSize / 2 + i] = i % 2;
  faxtest::WriteBytes(path, bytes);

  const FaxFile source = FaxFile::Open(path);
  const faxpage::PageCopy copy = faxpage::CopyOfPage(source, 0, Coding::kGroup3);
  ASSERT_TRUE(copy.damage.damaged);
  EXPECT_EQ(copy.page.coding, Coding::kGroup3);
  const faxpage::PageCheck check = faxpage::CheckPage(source, 0);
  EXPECT_TRUE(check.damaged);
  ASSERT_FALSE(check.problems.empty());
  EXPECT_EQ(check.problems[0].kind, faxpage::FindingKind::kDamaged);
  EXPECT_EQ(check.problems[0].rows, copy.damage.damagedRows);
  EXPECT_EQ(check.problems[0].firstRow, copy.damage.firstDamagedRow + 1);
  EXPECT_EQ(check.problems[0].begin, page.dataOffset);
  EXPECT_EQ(check.problems[0].end, std::uint64_t{page.dataOffset} + page.dataSize);
  EXPECT_EQ(check.problems[0].message,
            "page 1 is damaged: " +
                faxpage::DescribeDamage(copy.damage.damagedRows, copy.damage.firstDamagedRow));
  EXPECT_EQ(faxpage::DescribeDamage(1, 0),
            "1 row from row 1 on could not be decoded and is left white");
  EXPECT_EQ(faxpage::DescribeDamage(0, -1), "the image data is damaged");
}

}  // namespace
}  // namespace librarytest
