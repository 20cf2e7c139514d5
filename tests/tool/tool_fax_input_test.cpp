// Fax page files as input to create and add, run as a process: their pages are appended with
// header fields, compressed data and thumbnail unchanged, byte for byte, and coded anew only
// when another coding is asked for.
#include <gtest/gtest.h>

#include "faxpage/faxpage.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// A page of crossing lines, coded by libtiff, with a stored thumbnail of its own bytes.
PageRecipe Page(int width, int height, TiffCoding coding, bool fine, std::uint8_t thumbSeed) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((x + y) % 11 == 0 || (x * 3 + y) % 17 == 0) page.Set(x, y);
    }
  }
  PageRecipe recipe = LibtiffPageRecipe(page, coding, fine);
  recipe.thumbRowBytes = static_cast<std::uint8_t>((width / 16 + 7) / 8);
  recipe.thumbRows = static_cast<std::uint8_t>(height / 16);
  recipe.thumbnail.assign(static_cast<std::size_t>(recipe.thumbRowBytes) * recipe.thumbRows,
                          thumbSeed);
  return recipe;
}

class ToolFaxInput : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("a.fax"), BuildFaxFile({Page(320, 96, TiffCoding::kGroup3OneD, false, 1),
                                                Page(256, 130, TiffCoding::kGroup4, true, 2)}));
    WriteBytes(dir.File("b.fax"), BuildFaxFile({Page(432, 64, TiffCoding::kGroup4, true, 3)}));
    const std::string pbm = "P1\n16 2\n1111000011110000\n0000111100001111\n";
    WriteBytes(dir.File("image.pbm"), Bytes(pbm.begin(), pbm.end()));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  // Page index of file as stored.
  faxpage::EncodedPage Stored(const std::string& file, std::size_t index) {
    return faxpage::FaxFile::Open(dir.File(file)).ReadEncoded(index);
  }
  faxpage::DecodedPage Decoded(const std::string& file, std::size_t index) {
    return faxpage::FaxFile::Open(dir.File(file)).Decode(index);
  }
  std::size_t PageCount(const std::string& file) {
    return faxpage::FaxFile::Open(dir.File(file)).size();
  }
  TempDir dir;
};

void ExpectSamePage(const faxpage::EncodedPage& got, const faxpage::EncodedPage& want,
                    const std::string& what) {
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
  EXPECT_EQ(got.coding, want.coding) << what;
  EXPECT_EQ(got.fine, want.fine) << what;
  EXPECT_EQ(got.thumbRowBytes, want.thumbRowBytes) << what;
  EXPECT_EQ(got.thumbRows, want.thumbRows) << what;
  EXPECT_EQ(got.data, want.data) << what;
  EXPECT_EQ(got.thumbnail, want.thumbnail) << what;
}

TEST_F(ToolFaxInput, AMergeKeepsEveryPageByteForByte) {
  const ToolRun run = Run({"create", "merged.fax", "a.fax", "b.fax"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(PageCount("merged.fax"), 3u);
  ExpectSamePage(Stored("merged.fax", 0), Stored("a.fax", 0), "page 1");
  ExpectSamePage(Stored("merged.fax", 1), Stored("a.fax", 1), "page 2");
  ExpectSamePage(Stored("merged.fax", 2), Stored("b.fax", 0), "page 3");
  // Every header records the new page total, and nothing follows the last page.
  const faxpage::FaxFile merged = faxpage::FaxFile::Open(dir.File("merged.fax"));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(merged.page(i).recordedPages, 3) << i;
    EXPECT_TRUE(merged.page(i).thumbnailFollowsData()) << i;
  }
  EXPECT_TRUE(merged.chain().clean());
  EXPECT_EQ(merged.chain().bytesAfterChain, 0u);

  const ToolRun check = Run({"check", "merged.fax"});
  EXPECT_EQ(check.out, "merged.fax: 3 pages, no damage\n");
}

TEST_F(ToolFaxInput, AddAppendsTheStoredPagesBesideImages) {
  std::filesystem::copy_file(dir.File("a.fax"), dir.File("original.fax"));
  for (const bool inPlace : {false, true}) {
    std::filesystem::copy_file(dir.File("original.fax"), dir.File("a.fax"),
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args = {"add", "a.fax", "b.fax", "image.pbm", "-"};
    if (inPlace) args.push_back("--in-place");
    // The last input is the fax file b.fax again, read from a pipe.
    const ToolRun run = RunToolWithInput(args, dir.path().string(), [&] {
      const Bytes b = ReadBytes(dir.File("b.fax"));
      return std::string(b.begin(), b.end());
    }());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(PageCount("a.fax"), 5u);
    ExpectSamePage(Stored("a.fax", 0), Stored("original.fax", 0), "page 1");
    ExpectSamePage(Stored("a.fax", 1), Stored("original.fax", 1), "page 2");
    ExpectSamePage(Stored("a.fax", 2), Stored("b.fax", 0), "page 3");
    ExpectSamePage(Stored("a.fax", 4), Stored("b.fax", 0), "page 5");
    // The image is coded as images are: Group 4, fine.
    const faxpage::EncodedPage image = Stored("a.fax", 3);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.coding, faxpage::Coding::kGroup4);
  }
}

TEST_F(ToolFaxInput, AnotherCodingIsCodedAnew) {
  // --g4: the Group 3 page is decoded and coded as Group 4, the Group 4 page kept as stored.
  const ToolRun g4 = Run({"create", "g4.fax", "a.fax", "--g4"});
  ASSERT_EQ(g4.status, 0) << g4.err;
  const faxpage::EncodedPage recoded = Stored("g4.fax", 0);
  EXPECT_EQ(recoded.coding, faxpage::Coding::kGroup4);
  EXPECT_FALSE(recoded.fine);
  EXPECT_EQ(recoded.width, 320);
  EXPECT_EQ(recoded.height, 96);
  EXPECT_NE(recoded.data, Stored("a.fax", 0).data);
  EXPECT_EQ(Decoded("g4.fax", 0).image.bits, Decoded("a.fax", 0).image.bits);
  ExpectSamePage(Stored("g4.fax", 1), Stored("a.fax", 1), "page 2");

  // --g3: every Group 4 page is coded as Group 3, with the same pixels.
  const ToolRun g3 = Run({"create", "g3.fax", "b.fax", "a.fax", "--g3"});
  ASSERT_EQ(g3.status, 0) << g3.err;
  ASSERT_EQ(PageCount("g3.fax"), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Stored("g3.fax", i).coding, faxpage::Coding::kGroup3) << i;
  }
  EXPECT_EQ(Decoded("g3.fax", 0).image.bits, Decoded("b.fax", 0).image.bits);
  ExpectSamePage(Stored("g3.fax", 1), Stored("a.fax", 0), "the Group 3 page");
  EXPECT_EQ(Decoded("g3.fax", 2).image.bits, Decoded("a.fax", 1).image.bits);
}

TEST_F(ToolFaxInput, ADamagedPageIsCopiedAsItIs) {
  PageRecipe cut = Page(256, 130, TiffCoding::kGroup4, true, 4);
  cut.data.resize(cut.data.size() / 3);
  WriteBytes(dir.File("damaged.fax"), BuildFaxFile({cut}));
  const ToolRun copy = Run({"create", "copy.fax", "damaged.fax"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.err, "");
  ExpectSamePage(Stored("copy.fax", 0), Stored("damaged.fax", 0), "damaged page");
  // Coded anew, what could be decoded is kept, with a warning.
  const ToolRun recoded = Run({"create", "g3.fax", "damaged.fax", "--g3"});
  EXPECT_EQ(recoded.status, 0) << recoded.err;
  EXPECT_EQ(recoded.err.rfind("faxpage: warning: damaged.fax: page 1 is damaged: ", 0), 0u)
      << recoded.err;
}

TEST_F(ToolFaxInput, AnInputThatIsNeitherLeavesTheFileAsItWas) {
  ASSERT_EQ(Run({"create", "new.fax", "a.fax", "a.fax"}).status, 0);
  const Bytes before = ReadBytes(dir.File("new.fax"));
  WriteBytes(dir.File("note.txt"), Bytes{'n', 'o', 't', 'e'});
  const ToolRun run = Run({"add", "new.fax", "b.fax", "note.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("faxpage: note.txt: ", 0), 0u) << run.err;
  EXPECT_EQ(ReadBytes(dir.File("new.fax")), before);
}

}  // namespace
}  // namespace faxtest
