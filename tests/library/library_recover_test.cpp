// Recovery through the library, on files saved by the filter module: a page at another fax
// width whose header was destroyed comes back at that width, and every read of a recovery
// failing or coming back short ends in kReadFailed with nothing half done, never in a page
// made of the bytes that did arrive.
#include <gtest/gtest.h>

#include <cstring>

#include "host/little_endian.h"

#include "hostkernel/fault_injection.h"
#include "library_support.h"
#include "support/clean_host_test.h"
#include "support/fax_file_builder.h"

namespace librarytest {
namespace {

using faxpage::EncodedPage;
using faxpage::ErrorCode;
using faxpage::FaxFile;
using faxpage::RecoveryReport;
using faxtest::Bytes;
using faxtest::TempDir;
using hostkernel::CallCount;
using hostkernel::FaultKind;
using hostkernel::HostOperation;
using hostkernel::InjectFault;

class LibraryRecover : public faxtest::CleanHostTest {};

// Recovers broken into the pages handed out.
RecoveryReport Recover(const std::string& broken, std::vector<EncodedPage>& pages) {
  return faxpage::RecoverPages(broken, [&](const EncodedPage& page) { pages.push_back(page); });
}

// Pages of 1728, 2048 and 1728 pixels; the 2048 page's header is zeroed, so that neither
// neighbour gives its width: it comes back at the fax width its data decode at, whole.
TEST_F(LibraryRecover, APageAtAnotherFaxWidthComesBackAtThatWidth) {
  TempDir dir;
  const std::string original = dir.File("original.fax");
  const std::vector<SamplePage> samples = {
      {faxtest::RandomRuns(1728, 200, 80, 1), faxpage::Coding::kGroup4, 196},
      {faxtest::RandomRuns(2048, 160, 60, 2), faxpage::Coding::kGroup4, 196},
      {faxtest::RandomRuns(1728, 180, 90, 3), faxpage::Coding::kGroup4, 196}};
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(original, samples));
  const FaxFile intact = FaxFile::Open(original);
  ASSERT_EQ(intact.size(), 3u);
  Bytes bytes = faxtest::ReadBytes(original);
  std::memset(bytes.data() + intact.page(1).position, 0, kPageHeaderSize);
  const std::string broken = dir.File("broken.fax");
  faxtest::WriteBytes(broken, bytes);

  std::vector<EncodedPage> pages;
  const RecoveryReport report = Recover(broken, pages);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(report.pages[1].how, faxpage::Recovery::kHeaderRebuilt);
  EXPECT_NE(report.pages[1].note.find("a fax width"), std::string::npos) << report.pages[1].note;
  EXPECT_EQ(report.pages[1].begin, intact.page(1).position);
  EXPECT_EQ(report.pages[1].end, intact.page(2).position);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const faxpage::DecodedPage got =
        faxpage::DecodeData(pages[i].coding, pages[i].data.data(), pages[i].data.size(),
                            pages[i].width, pages[i].height, pages[i].fine);
    EXPECT_FALSE(got.damage.damaged) << "page " << i + 1;
    EXPECT_EQ(ToBitPage(got.image).rows, samples[i].page.rows) << "page " << i + 1;
  }
  // The pages that were whole keep their data byte for byte.
  EXPECT_EQ(pages[0].data, intact.ReadData(0));
  EXPECT_EQ(pages[2].data, intact.ReadData(2));
}

// Every read a recovery of a damaged file makes fails once, outright or coming back short:
// the recovery throws kReadFailed and has handed out only pages that decode cleanly.
TEST_F(LibraryRecover, AFailedOrShortReadEndsTheRecoveryWithAnError) {
  TempDir dir;
  const std::string original = dir.File("original.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(original, SamplePages()));
  const std::size_t pageCount = SamplePages().size();
  Bytes bytes = faxtest::ReadBytes(original);
  bytes[FaxFile::Open(original).page(1).position] ^= 0xFF;
  const std::string broken = dir.File("broken.fax");
  faxtest::WriteBytes(broken, bytes);

  hostkernel::ResetFaults();
  std::vector<EncodedPage> dry;
  ASSERT_EQ(Recover(broken, dry).pages.size(), pageCount);
  const std::uint64_t reads = CallCount(HostOperation::kRead);
  ASSERT_GE(reads, 4u);

  for (const FaultKind kind : {FaultKind::kFail, FaultKind::kShort}) {
    for (std::uint64_t k = 1; k <= reads; ++k) {
      SCOPED_TRACE(testing::Message()
                   << (kind == FaultKind::kFail ? "failed" : "short") << " read " << k);
      hostkernel::ResetFaults();
      InjectFault(HostOperation::kRead, k, 1, kind);
      std::vector<EncodedPage> pages;
      EXPECT_EQ(CodeOf([&] { Recover(broken, pages); }), ErrorCode::kReadFailed);
      for (const EncodedPage& page : pages)
        EXPECT_FALSE(faxpage::DecodeData(page.coding, page.data.data(), page.data.size(),
                                         page.width, page.height, page.fine)
                         .damage.damaged);
      EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
    }
  }
  hostkernel::ResetFaults();
  InjectFault(HostOperation::kOpen, 1);
  std::vector<EncodedPage> none;
  EXPECT_EQ(CodeOf([&] { Recover(broken, none); }), ErrorCode::kOpenFailed);
  EXPECT_EQ(faxtest::ReadBytes(broken), bytes);
}

// A file made of thousands of page headers whose data never decode: the search tries their
// first rows until its budget of trial decodes is spent, then judges the rest by their headers
// alone, so the recovery ends after work linear in the file's size and says so.
TEST_F(LibraryRecover, FalseSignaturesUseUpTheSearchAndItSaysSo) {
  TempDir dir;
  faxtest::PageRecipe fake;
  fake.width = 1728;
  fake.height = 100;
  fake.data = Bytes(2, 0x00);  // no code starts with sixteen zero bits
  const std::string broken = dir.File("false.fax");
  faxtest::WriteBytes(broken, faxtest::BuildFaxFile(std::vector<faxtest::PageRecipe>(3000, fake)));

  std::vector<EncodedPage> pages;
  const RecoveryReport report = Recover(broken, pages);
  EXPECT_TRUE(report.searchCut);
  EXPECT_TRUE(pages.empty());
  EXPECT_FALSE(report.complete());
  ASSERT_FALSE(report.lost.empty());
  EXPECT_TRUE(report.lost.back().pageLost);
  EXPECT_EQ(report.lost.back().end, report.fileSize);
}

// A crafted page whose data are those of a real Group 4 page of width x height pixels.
faxtest::PageRecipe RealPage(int width, int height, unsigned seed) {
  const faxpage::EncodedPage encoded =
      faxpage::Encode(ToBitmap(faxtest::RandomRuns(width, height, 60, seed)), Coding::kGroup4);
  faxtest::PageRecipe recipe;
  recipe.width = static_cast<std::uint16_t>(width);
  recipe.height = static_cast<std::uint16_t>(height);
  recipe.data = encoded.data;
  recipe.thumbRowBytes = encoded.thumbRowBytes;
  recipe.thumbRows = encoded.thumbRows;
  recipe.thumbnail = encoded.thumbnail;
  return recipe;
}

// Pages 2 and 3 of four lie on the chain (a reader of the file counts them), but their data
// are zeros that decode at no geometry and their headers keep only a signature, a width that
// is no fax width and sizes that lead to the next header; the page counts are stale (2).
// Each comes back as a lost page, so the recovery is not complete.
TEST_F(LibraryRecover, EveryPageOfTheChainComesBackOrIsReportedLost) {
  TempDir dir;
  faxtest::PageRecipe junk;
  junk.width = 1000;
  junk.height = 50;
  junk.data = Bytes(300, 0x00);
  std::vector<faxtest::PageRecipe> recipes = {RealPage(1728, 120, 1), junk, junk,
                                              RealPage(1728, 90, 2)};
  for (faxtest::PageRecipe& recipe : recipes) recipe.pageCount = 2;
  Bytes bytes = faxtest::BuildFaxFile(recipes);
  const std::vector<std::uint32_t> at = faxtest::PagePositions(recipes);
  for (const std::size_t i : {1u, 2u}) {
    bytes[at[i] + 122] = 0;            // the header marker
    StoreLe32(&bytes[at[i] + 89], 0);  // a stale data offset
  }
  const std::string broken = dir.File("broken.fax");
  faxtest::WriteBytes(broken, bytes);
  ASSERT_EQ(FaxFile::Open(broken).size(), 4u);

  std::vector<EncodedPage> pages;
  const RecoveryReport report = Recover(broken, pages);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(report.pagesLost(), 2);
  EXPECT_FALSE(report.complete());
  ASSERT_EQ(report.lost.size(), 2u);
  EXPECT_EQ(report.lost[0].begin, at[1]);
  EXPECT_EQ(report.lost[0].end, at[2]);
  EXPECT_EQ(report.lost[1].begin, at[2]);
  EXPECT_EQ(report.lost[1].end, at[3]);
  EXPECT_EQ(pages[0].data, recipes[0].data);
  EXPECT_EQ(pages[1].data, recipes[3].data);
}

// A page of the chain whose header records a width or a height of 0 over nothing but end codes
// is an empty page, and comes back as stored. Over the data of a real page the header is
// damaged (check reports it so): the page is rebuilt at the geometry its data decode at. The
// pages around it come back intact either way.
TEST_F(LibraryRecover, APageWithoutPixelsOnTheChain) {
  struct Case {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    bool data;  // the real data of a 1728 x 120 page lie behind the header, else an end of block
  };
  for (const Case& c :
       {Case{"height 0 over data", 1728, 0, true}, Case{"width 0 over data", 0, 120, true},
        Case{"height 0 over an end of block", 1728, 0, false},
        Case{"width 0 over an end of block", 0, 16, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    faxtest::PageRecipe empty = RealPage(1728, 120, 3);
    const Bytes realData = empty.data;
    empty.width = c.width;
    empty.height = c.height;
    empty.thumbRowBytes = 0;
    empty.thumbRows = 0;
    empty.thumbnail.clear();
    if (!c.data) empty.data = {0x00, 0x10, 0x01};
    const std::vector<faxtest::PageRecipe> recipes = {RealPage(1728, 100, 4), empty,
                                                      RealPage(1728, 80, 5)};
    const std::string file = dir.File("file.fax");
    faxtest::WriteBytes(file, faxtest::BuildFaxFile(recipes));
    ASSERT_EQ(FaxFile::Open(file).size(), 3u);

    std::vector<EncodedPage> pages;
    const RecoveryReport report = Recover(file, pages);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(report.complete());
    for (const std::size_t i : {0u, 2u}) {
      EXPECT_EQ(report.pages[i].how, faxpage::Recovery::kIntact) << i << report.pages[i].note;
      EXPECT_EQ(pages[i].data, recipes[i].data) << i;
    }
    if (c.data) {
      EXPECT_EQ(report.pages[1].how, faxpage::Recovery::kHeaderRebuilt) << report.pages[1].note;
      EXPECT_EQ(pages[1].width, 1728);
      EXPECT_EQ(pages[1].height, 120);
      // Coded anew from the same pixels by the same encoder: the same bytes.
      EXPECT_EQ(pages[1].data, realData);
    } else {
      EXPECT_EQ(report.pages[1].how, faxpage::Recovery::kIntact) << report.pages[1].note;
      EXPECT_EQ(pages[1].width, c.width);
      EXPECT_EQ(pages[1].height, c.height);
      EXPECT_EQ(pages[1].data, empty.data);
    }
  }
}

}  // namespace
}  // namespace librarytest
