// What an edit may touch: appends and deletions that would write over, cut or leave behind
// bytes a page that stays is read from are refused with nothing written; pages appended in a
// batch join the chain all at once.
#include <gtest/gtest.h>

#include "library_support.h"
#include "support/edit_rule_files.h"

namespace librarytest {
namespace {

using faxtest::EditRuleFile;

faxpage::EncodedPage NewPage() {
  return faxpage::Encode(ToBitmap(faxtest::RandomRuns(64, 20, 9, 5)), Coding::kGroup4);
}

// The pixels of every page that decodes whole, by index; empty for the others.
std::vector<std::vector<std::uint8_t>> WholePages(const FaxFile& file) {
  std::vector<std::vector<std::uint8_t>> pixels;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const faxpage::DecodedPage decoded = file.Decode(i);
    pixels.push_back(decoded.damage.damaged ? std::vector<std::uint8_t>{} : decoded.image.bits);
  }
  return pixels;
}

TEST(LibraryEditRules, RefusesEditsThatWouldDamageAPageAndWritesNothing) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  for (const EditRuleFile& c : faxtest::EditRuleFiles()) {
    faxtest::WriteBytes(path, c.bytes);
    {
      FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
      ASSERT_EQ(file.size(), 2u) << c.name;
      // Both pages decode whole (but for a page of no pixels, which decodes to nothing).
      for (std::size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(file.Decode(i).damage.damaged) << c.name << ", page " << i + 1;
      if (c.appendRefused) {
        EXPECT_EQ(CodeOf([&] { file.Append(NewPage()); }), *c.appendRefused) << c.name;
      }
      EXPECT_EQ(CodeOf([&] { file.Delete(c.deleted); }), c.deleteRefused) << c.name;
      EXPECT_EQ(file.size(), 2u) << c.name;
    }
    EXPECT_EQ(faxtest::ReadBytes(path), c.bytes) << c.name;
  }
}

// The page at fault can itself go, and where appending is safe it is done: the pages that
// stay decode to the same pixels as before.
TEST(LibraryEditRules, AllowsTheEditsThatKeepEveryPage) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  for (const EditRuleFile& c : faxtest::EditRuleFiles()) {
    faxtest::WriteBytes(path, c.bytes);
    std::vector<std::vector<std::uint8_t>> before;
    {
      FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
      before = WholePages(file);
      if (c.appendRefused) {
        // Deleting the page at fault (the last) leaves page 1 whole.
        file.Delete(1);
      } else {
        file.Append(NewPage());
      }
    }
    const FaxFile after = FaxFile::Open(path);
    ASSERT_EQ(after.size(), c.appendRefused ? 1u : 3u) << c.name;
    const auto pixels = WholePages(after);
    for (std::size_t i = 0; i < std::min<std::size_t>(after.size(), 2); ++i)
      EXPECT_EQ(pixels[i], before[i]) << c.name << ", page " << i + 1;
  }
}

TEST(LibraryEditRules, ABatchOfAppendsJoinsTheChainAtOnce) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, SamplePages()));
  const Bytes before = faxtest::ReadBytes(path);
  {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    file.BeginAppends();
    for (int i = 0; i < 3; ++i) {
      file.Append(NewPage());
      // Another reader, and the module's walk, see none of the pages of the batch yet.
      EXPECT_EQ(FaxFile::Open(path).size(), 4u);
      EXPECT_EQ(ModulePageCount(path), 4);
    }
    EXPECT_EQ(file.size(), 7u);
    file.CommitAppends();
    EXPECT_EQ(FaxFile::Open(path).size(), 7u);
  }
  EXPECT_EQ(ModulePageCount(path), 7);
  const FaxFile joined = FaxFile::Open(path);
  for (const faxpage::PageInfo& page : joined.pages())
    EXPECT_EQ(page.recordedPages, 7u) << page.number;

  // Closed without a commit, the batch is dropped: the file is as it was.
  faxtest::WriteBytes(path, before);
  {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    file.BeginAppends();
    file.Append(NewPage());
    file.Append(NewPage());
    file.Close();
  }
  EXPECT_EQ(faxtest::ReadBytes(path), before);
}

TEST(LibraryEditRules, CheckCallsAPageOfNoPixelsOverDataDamaged) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  for (const EditRuleFile& c : faxtest::EditRuleFiles()) {
    if (c.name.rfind("0 ", 0) != 0) continue;
    faxtest::WriteBytes(path, c.bytes);
    const FaxFile file = FaxFile::Open(path);
    const faxpage::PageCheck check = faxpage::CheckPage(file, 1);
    EXPECT_TRUE(check.damaged) << c.name;
    const std::string size = file.page(1).height == 0 ? "0 rows high" : "0 pixels wide";
    ASSERT_EQ(check.problems.size(), 1u) << c.name;
    EXPECT_EQ(check.problems[0].kind, faxpage::FindingKind::kDamaged) << c.name;
    EXPECT_EQ(check.problems[0].message, "page 2 is damaged: it is " + size + " over " +
                                             std::to_string(file.page(1).dataSize) +
                                             " bytes of data, so none of them can be decoded");
    EXPECT_FALSE(faxpage::CheckPage(file, 0).damaged) << c.name;
  }
  // A page of no pixels and no data is nothing to decode, and no damage.
  faxtest::PageRecipe empty;
  empty.height = 0;
  empty.data.clear();
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({empty}));
  EXPECT_FALSE(faxpage::CheckPage(FaxFile::Open(path), 0).damaged);
}

}  // namespace
}  // namespace librarytest
