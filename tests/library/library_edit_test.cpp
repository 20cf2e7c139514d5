// Creating, appending and deleting with the library, checked by walking and loading with the
// filter module.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_support.h"
#include "support/fax_file_builder.h"

namespace librarytest {
namespace {

// Both files are built from the same samples, one by the module and one through Create and Append,
// then compared byte for byte. A difference in a header, the coded data, a thumbnail or a page
// count fails the test, even one that decoding would not notice.
TEST(LibraryEdit, CreatesTheSameBytesAsTheModulesSaves) {
  TempDir dir;
  const auto samples = SamplePages();
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(dir.File("module.fax"), samples));
  {
    FaxFile file = FaxFile::Create(dir.File("library.fax"));
    for (const SamplePage& sample : samples)
      file.Append(ToBitmap(sample.page, sample.yDpi), sample.coding);
    // The file is closed before it is read back by name, so the comparison sees the finished
    // bytes.
    file.Close();
  }
  EXPECT_EQ(faxtest::ReadBytes(dir.File("library.fax")),
            faxtest::ReadBytes(dir.File("module.fax")));
}

// The first page comes from the module and the others from the library, so Append has to continue
// a chain it did not start. The result is checked by the module's page count, by loading each
// page, and by a fresh index.
TEST(LibraryEdit, AppendsToAFileTheModuleMadeAndTheModuleReadsTheResult) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  const auto samples = SamplePages();
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, {samples[0]}));
  {
    FaxFile file = FaxFile::OpenForAppend(path);
    for (std::size_t i = 1; i < samples.size(); ++i)
      file.Append(ToBitmap(samples[i].page, samples[i].yDpi), samples[i].coding);
    EXPECT_EQ(file.size(), samples.size());
  }
  ASSERT_EQ(ModulePageCount(path), static_cast<int>(samples.size()));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The module numbers pages from 1 while the samples and the library's index count from 0,
    // hence i + 1.
    EXPECT_EQ(faxtest::LoadPage(path, static_cast<int>(i + 1)), faxtest::Recorded(samples[i].page));
    EXPECT_EQ(faxtest::DescribePage(path, static_cast<int>(i + 1)).info.yResolution,
              samples[i].yDpi);
  }
  const FaxFile reread = FaxFile::Open(path);
  // Page 1 was saved as the sole page of its file, so its recorded total has to be rewritten when
  // the later pages arrive; a stale count there would fail here.
  for (const faxpage::PageInfo& page : reread.pages())
    EXPECT_EQ(page.recordedPages, samples.size()) << page.number;
}

// Pages travel as coded data through ReadEncoded and Append. Those at odd indices lose their
// thumbnail on the way, so the final byte comparison shows both that supplied data pass unchanged
// and that a computed thumbnail equals the module's.
TEST(LibraryEdit, RawAppendKeepsDataAndThumbnailAndComputesAMissingThumbnail) {
  TempDir dir;
  const std::string source = dir.File("source.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(source, SamplePages()));
  const FaxFile from = FaxFile::Open(source);
  {
    FaxFile to = FaxFile::Create(dir.File("copy.fax"));
    for (std::size_t i = 0; i < from.size(); ++i) {
      faxpage::EncodedPage page = from.ReadEncoded(i);
      if (i % 2 == 1) page.thumbnail.clear();  // reduced again from the decoded data
      to.Append(page);
    }
  }
  const FaxFile copy = FaxFile::Open(dir.File("copy.fax"));
  ASSERT_EQ(copy.size(), from.size());
  for (std::size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(copy.ReadData(i), from.ReadData(i));
    EXPECT_EQ(copy.ReadThumbnail(i), from.ReadThumbnail(i));
  }
  EXPECT_EQ(faxtest::ReadBytes(dir.File("copy.fax")), faxtest::ReadBytes(source));
}

struct DeleteCase {
  const char* name;
  // Indices count from 0; they need not be sorted and may repeat.
  std::vector<std::size_t> doomed;
  std::vector<std::size_t> left;  // sample indices of the pages that stay, in order
};

class LibraryDelete : public ::testing::TestWithParam<DeleteCase> {};

// The pages that stay are checked twice: through the still open file, whose index has to follow
// the deletion, and then from disk through the module and a newly opened file.
TEST_P(LibraryDelete, LeavesThePagesThatStayIntactForTheModule) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  const auto samples = SamplePages();
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, samples));
  {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    file.Delete(GetParam().doomed);
    // This has to be a fatal check: the loop below runs to file.size() and uses the same index
    // into left, so a longer file would read past its end.
    ASSERT_EQ(file.size(), GetParam().left.size());
    for (std::size_t i = 0; i < file.size(); ++i)
      EXPECT_EQ(ToBitPage(file.Decode(i).image),
                faxtest::Recorded(samples[GetParam().left[i]].page));
  }
  ASSERT_EQ(ModulePageCount(path), static_cast<int>(GetParam().left.size()));
  const FaxFile file = FaxFile::Open(path);
  for (std::size_t i = 0; i < GetParam().left.size(); ++i) {
    EXPECT_EQ(faxtest::LoadPage(path, static_cast<int>(i + 1)),
              faxtest::Recorded(samples[GetParam().left[i]].page));
    // The headers of the pages that stay must carry the new total, not the 4 they were saved with.
    EXPECT_EQ(file.page(i).recordedPages, GetParam().left.size());
    EXPECT_TRUE(file.page(i).thumbnailFollowsData());
    // The data start right behind the 128-byte header, so a page that moved must have its position
    // and its data offset shifted by the same amount.
    EXPECT_EQ(file.page(i).dataOffset, file.page(i).position + 128);
  }
}

// In first_and_third the list {2, 0, 2} is unsorted and names index 2 twice. The repeat counts
// once, so 4 - 2 = 2 pages stay, those at 1 and 3.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryDelete,
                         ::testing::Values(DeleteCase{"first", {0}, {1, 2, 3}},
                                           DeleteCase{"last", {3}, {0, 1, 2}},
                                           DeleteCase{"middle", {1}, {0, 2, 3}},
                                           DeleteCase{"first_and_third", {2, 0, 2}, {1, 3}},
                                           DeleteCase{"all_but_one", {0, 1, 3}, {2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a deletion vacates behind the new end of the chain: cut off when the chain ran to the end
// of the file, zeroed when other bytes follow it (they stay where they were).
struct VacatedCase {
  const char* name;
  // Must hold no duplicates here, because the last check of the test expects 4 - doomed.size()
  // pages.
  std::vector<std::size_t> doomed;
  std::size_t trailing;  // bytes that follow the chain in the file
};

class LibraryDeleteVacated : public ::testing::TestWithParam<VacatedCase> {};

TEST_P(LibraryDeleteVacated, LeavesNoByteOfTheOldChainBehindTheNewEnd) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, SamplePages()));
  // The filler is not zero, so a deletion that cleared bytes past the old chain would show in the
  // comparison with tail.
  const std::vector<std::uint8_t> tail(GetParam().trailing, 0x5A);
  Bytes before = faxtest::ReadBytes(path);
  // Taken before the tail is added, so it marks where the saved chain ended.
  const std::size_t oldEnd = before.size();
  before.insert(before.end(), tail.begin(), tail.end());
  faxtest::WriteBytes(path, before);

  std::size_t newEnd = 0;
  {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    file.Delete(GetParam().doomed);
    newEnd = file.chain().endPosition;
    EXPECT_EQ(file.chain().fileSize, tail.empty() ? newEnd : before.size());
    // With a tail, the walk meets cleared bytes at the new end. Even with 5 trailing bytes the
    // vacated page adds more than the 128 of a header, so the walk stops at a bad signature and
    // not at a short tail.
    EXPECT_EQ(file.chain().end,
              tail.empty() ? faxpage::ChainEnd::kEndOfFile : faxpage::ChainEnd::kBadSignature);
  }
  const Bytes after = faxtest::ReadBytes(path);
  if (tail.empty()) {
    EXPECT_EQ(after.size(), newEnd);
  } else {
    ASSERT_EQ(after.size(), before.size());
    // The number of zeros between the new and the old end must equal the length of that stretch,
    // which means every byte in it was cleared.
    EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(newEnd),
                         after.begin() + static_cast<std::ptrdiff_t>(oldEnd), 0),
              static_cast<std::ptrdiff_t>(oldEnd - newEnd));
    EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(oldEnd), after.end()), tail);
  }
  EXPECT_EQ(FaxFile::Open(path).size(), 4 - GetParam().doomed.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryDeleteVacated,
                         ::testing::Values(VacatedCase{"last_at_end_of_file", {3}, 0},
                                           VacatedCase{"first_at_end_of_file", {0}, 0},
                                           VacatedCase{"two_before_other_bytes", {0, 2}, 300},
                                           VacatedCase{"last_before_other_bytes", {3}, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Page 3, the last, records 10 bytes less data than its codes take, so they run on behind the
// chain: deleting it clears those bytes too, all but its end-of-page code, which decoding never
// needed.
TEST(LibraryEdit, ADeletedLastPageTakesItsRunOnCodesAlong) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  const Bytes before =
      faxtest::ReadBytes(std::string(FAXPAGE_REGRESSIONS_DIR) +
                         "/delete-refused-moving-page-whose-data-run-past-its-size.fax");
  // The test edits a copy in the temporary folder, so the regression file itself stays as it is.
  faxtest::WriteBytes(path, before);
  {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    ASSERT_EQ(file.size(), 3u);
    // Of the 10 bytes beyond the recorded size, decoding needs 7; the other 3 are the end-of-page
    // code. Page 2 is the counterexample, with codes that stay within its size.
    EXPECT_EQ(file.DataOverrun(2, file.Decode(2)), 7u);
    EXPECT_EQ(file.DataOverrun(1, file.Decode(1)), 0u);
    file.Delete(2);
  }
  const Bytes after = faxtest::ReadBytes(path);
  // The run-on bytes lie behind the chain, so the vacated stretch is cleared rather than cut off
  // and the file keeps its size.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(FaxFile::Open(path).size(), 2u);
  EXPECT_TRUE(std::all_of(after.begin() + 775, after.end() - 3, [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::equal(after.end() - 3, after.end(), before.end() - 3));
}

// Page 3 records 10 bytes less data than its codes take, and they run on behind the page: a
// deletion that would move it refuses, naming it and the cause, with the file and the index
// as they were. Page 2 of the other file runs on only into its own extra block, which the
// move carries along: deleting page 1 moves it undamaged.
TEST(LibraryEdit, RefusesAMoveThatWouldDamageAPage) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  const Bytes before =
      faxtest::ReadBytes(std::string(FAXPAGE_REGRESSIONS_DIR) +
                         "/delete-refused-moving-page-whose-data-run-past-its-size.fax");
  faxtest::WriteBytes(path, before);
  // Each list keeps page 3 but removes something before it, which would force it to move. The file
  // is written once for all rounds, since a refusal has to leave it fit for the next one.
  for (const std::vector<std::size_t>& doomed :
       std::vector<std::vector<std::size_t>>{{0}, {1}, {0, 1}, {1, 0}}) {
    FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    try {
      file.Delete(doomed);
      ADD_FAILURE() << "deleted";
    } catch (const faxpage::Error& error) {
      EXPECT_EQ(error.code(), ErrorCode::kDamagingMove);
      // The message names the lowest doomed page, counted from 1: {1, 0} gives min(1, 0) + 1 = 1.
      // Comparing the first and last entries is enough because no list has more than two.
      const std::string first = std::to_string(std::min(doomed[0], doomed.back()) + 1);
      EXPECT_EQ(std::string(error.what()),
                "page 3's coded data run 7 bytes past their recorded size, beyond the end of "
                "the page; deleting page " +
                    first + " would move it without them and damage it");
    }
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file.page(2).position, FaxFile::Open(path).page(2).position);
    file.Close();
    EXPECT_EQ(faxtest::ReadBytes(path), before);
  }

  faxtest::WriteBytes(path, faxtest::ReadBytes(std::string(FAXPAGE_REGRESSIONS_DIR) +
                                               "/delete-allowed-page-data-run-into-its-extra-"
                                               "block.fax"));
  FaxFile file = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
  // Decoded before the deletion as the reference; the page at index 1 is at index 0 afterwards.
  const faxpage::DecodedPage moved = file.Decode(1);
  file.Delete(0);
  const faxpage::DecodedPage after = file.Decode(0);
  EXPECT_FALSE(after.damage.damaged);
  EXPECT_EQ(after.image.bits, moved.image.bits);
}

TEST(LibraryEdit, RefusesWhatCannotBeDone) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, SamplePages()));
  const Bytes before = faxtest::ReadBytes(path);
  {
    FaxFile reader = FaxFile::Open(path);
    EXPECT_EQ(CodeOf([&] { reader.Delete(0); }), ErrorCode::kReadOnly);
    EXPECT_EQ(CodeOf([&] { reader.Append(ToBitmap(SamplePages()[2].page), Coding::kGroup4); }),
              ErrorCode::kReadOnly);
    FaxFile writer = FaxFile::Open(path, FaxFile::Mode::kReadWrite);
    EXPECT_EQ(CodeOf([&] { writer.Delete({0, 1, 2, 3}); }), ErrorCode::kLastPage);
    // Index 1 exists but 4 is one past the last, and the whole call is refused: the byte
    // comparison below shows that page 1 was not deleted first.
    EXPECT_EQ(CodeOf([&] { writer.Delete({1, 4}); }), ErrorCode::kNoSuchPage);
  }
  EXPECT_EQ(faxtest::ReadBytes(path), before);

  EXPECT_EQ(CodeOf([&] { FaxFile::Open(dir.File("missing.fax")); }), ErrorCode::kOpenFailed);
  faxtest::WriteBytes(dir.File("text.txt"), Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(CodeOf([&] { FaxFile::Open(dir.File("text.txt")); }), ErrorCode::kNotFaxFile);
  EXPECT_EQ(CodeOf([&] { FaxFile::OpenForAppend(dir.File("text.txt")); }), ErrorCode::kNotFaxFile);
  faxtest::WriteBytes(dir.File("empty.fax"), Bytes{});
  EXPECT_EQ(CodeOf([&] { FaxFile::Open(dir.File("empty.fax")); }), ErrorCode::kNotFaxFile);
  EXPECT_EQ(CodeOf([&] { FaxFile::Create(dir.File("no/such/folder.fax")); }),
            ErrorCode::kCreateFailed);
}

TEST(LibraryEdit, RefusesToAppendBehindAPageThatLeadsBack) {
  TempDir dir;
  const std::string path = dir.File("loop.fax");
  faxtest::PageRecipe page;
  std::vector<faxtest::PageRecipe> pages(3, page);
  // The next page is sought at position + 128 + size in 32 bits. This size makes the sum exactly
  // 2^32, which wraps to 0, the start of page 1.
  pages[2].dataSizeField = 0u - faxtest::PagePositions(pages)[2] - 128u;  // leads to offset 0
  faxtest::WriteBytes(path, faxtest::BuildFaxFile(pages));
  const Bytes before = faxtest::ReadBytes(path);
  {
    FaxFile file = FaxFile::OpenForAppend(path);
    // Opening still succeeds and indexes all three pages; the refusal comes with the first attempt
    // to change the chain.
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(CodeOf([&] { file.Append(ToBitmap(SamplePages()[2].page), Coding::kGroup4); }),
              ErrorCode::kImpossibleSize);
    EXPECT_EQ(CodeOf([&] { file.Delete(0); }), ErrorCode::kImpossibleSize);
  }
  EXPECT_EQ(faxtest::ReadBytes(path), before);
}

}  // namespace
}  // namespace librarytest
