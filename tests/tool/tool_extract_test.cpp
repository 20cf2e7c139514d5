// faxpage extract, thumbs and check, run as a process on fax page files whose image data
// libtiff's encoder made: what we extract must match the pixels libtiff was given.
#include <tiffio.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "faxpage-io/read_image.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// A text-like page: strokes of several lengths on a few lines, different per seed.
BitPage Strokes(int width, int height, int seed) {
  BitPage page = BitPage::White(width, height);
  for (int y = 4; y < height - 4; ++y) {
    if ((y / 12) % 2 == 1) continue;  // line gaps
    for (int x = 8; x < width - 8; ++x) {
      const int word = (x / 40 + seed + y / 24) % 5;
      if (word != 0 && (x * (seed + 3) / 7 + y / 3) % 6 < 2) page.Set(x, y);
    }
  }
  return page;
}

PageRecipe FaxPage(const BitPage& page, bool group4, bool fine) {
  return LibtiffPageRecipe(page, group4 ? TiffCoding::kGroup4 : TiffCoding::kGroup3OneD, fine);
}

BitPage ToBitPage(const faxpage::io::GrayImage& gray) {
  BitPage page = BitPage::White(gray.width, gray.height);
  for (int y = 0; y < gray.height; ++y)
    for (int x = 0; x < gray.width; ++x) page.Set(x, y, gray.Row(y)[x] < 128);
  return page;
}

std::vector<faxpage::io::GrayImage> ReadImages(const std::string& path) {
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  EXPECT_TRUE(faxpage::io::ReadImageFile(path, &pages, &error)) << path << ": " << error;
  return pages;
}

class ToolExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = {Strokes(320, 90, 1), Strokes(256, 120, 2), Strokes(432, 64, 3)};
    WriteBytes(dir.File("three.fax"),
               BuildFaxFile({FaxPage(pages_[0], false, false), FaxPage(pages_[1], true, true),
                             FaxPage(pages_[2], true, false)}));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  std::vector<BitPage> pages_;
  TempDir dir;
};

TEST_F(ToolExtract, SinglePagesToEveryFormatMatchPixelForPixel) {
  struct Case {
    const char* pages;
    const char* out;
    int index;
  };
  for (const Case& c : {Case{"1", "p1.pbm", 0}, Case{"2", "p2.png", 1}, Case{"last", "p3.tif", 2},
                        Case{"3", "P3.TIFF", 2}}) {
    const ToolRun run = Run({"extract", "three.fax", c.pages, "-o", c.out});
    ASSERT_EQ(run.status, 0) << c.out << ": " << run.err;
    EXPECT_EQ(run.err, "");
    const auto images = ReadImages(dir.File(c.out));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(ToBitPage(images[0]), pages_[c.index]) << c.out;
  }
  // Resolutions travel with the pixels where the format records them.
  EXPECT_EQ(ReadImages(dir.File("p2.png"))[0].resolution.y, 196);
  EXPECT_EQ(ReadImages(dir.File("p3.tif"))[0].resolution.y, 98);
  EXPECT_EQ(ReadImages(dir.File("p3.tif"))[0].resolution.x, 204);
}

TEST_F(ToolExtract, SeveralPagesGoIntoOneTiff) {
  const ToolRun run = Run({"extract", "three.fax", "all", "-o", "all.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto images = ReadImages(dir.File("all.tif"));
  ASSERT_EQ(images.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ToBitPage(images[i]), pages_[i]) << i;

  TIFF* tiff = TIFFOpen(dir.File("all.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  std::uint16_t compression = 0, number = 0, total = 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &total);
  // Page 1 is libtiff's one-dimensional Group 3, which goes in as it is.
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX3);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(total, 3);
  TIFFClose(tiff);

  ASSERT_EQ(Run({"extract", "three.fax", "3,1", "-o", "two.tif"}).status, 0);
  const auto chosen = ReadImages(dir.File("two.tif"));
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(ToBitPage(chosen[0]), pages_[2]);
  EXPECT_EQ(ToBitPage(chosen[1]), pages_[0]);
}

TEST_F(ToolExtract, PercentDWritesOneFilePerPage) {
  const ToolRun run = Run({"extract", "three.fax", "2-last", "-o", "page-%d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FolderEntries(dir.path().string()),
            (std::vector<std::string>{"page-2.png", "page-3.png", "three.fax"}));
  EXPECT_EQ(ToBitPage(ReadImages(dir.File("page-3.png"))[0]), pages_[2]);
}

TEST_F(ToolExtract, PrintfPageNumbersInOutputNames) {
  // Eleven pages: with %03d the names sort in page order.
  std::vector<PageRecipe> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(FaxPage(pages_[i % 3], true, true));
  WriteBytes(dir.File("eleven.fax"), BuildFaxFile(eleven));
  const ToolRun padded = Run({"extract", "eleven.fax", "all", "-o", "p-%03d.pbm"});
  ASSERT_EQ(padded.status, 0) << padded.err;
  std::vector<std::string> expected;
  for (int i = 1; i <= 11; ++i)
    expected.push_back((i < 10 ? "p-00" : "p-0") + std::to_string(i) + ".pbm");
  expected.push_back("eleven.fax");
  expected.push_back("three.fax");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(dir.path().string()), expected);
  EXPECT_EQ(ToBitPage(ReadImages(dir.File("p-011.pbm"))[0]), pages_[1]);

  struct Case {
    const char* pattern;
    const char* name;  // of page 2
  };
  for (const Case& c :
       {Case{"q%d.png", "q2.png"}, Case{"q%3d.png", "q  2.png"}, Case{"q%01d.png", "q2.png"},
        Case{"100%%-%d.png", "100%-2.png"}, Case{"%d-%02d.png", "2-02.png"}}) {
    const ToolRun run = Run({"extract", "three.fax", "2", "-o", c.pattern});
    EXPECT_EQ(run.status, 0) << c.pattern << ": " << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.name))) << c.pattern;
    std::filesystem::remove(dir.File(c.name));
  }
  // "%%" alone is a percent sign, and the name holds no page number: one TIFF.
  ASSERT_EQ(Run({"extract", "three.fax", "all", "-o", "all-100%%.tif"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("all-100%.tif")));
  std::filesystem::remove(dir.File("all-100%.tif"));

  for (const char* pattern : {"p-%s.png", "p-%x.png", "p-%5.2d.png", "p-%ld.png", "50%.png",
                              "p-%010d.png", "p-%-3d.png", "p-%", "p-%3"}) {
    const ToolRun run = Run({"extract", "three.fax", "1", "-o", pattern});
    EXPECT_EQ(run.status, 2) << pattern;
    EXPECT_NE(run.err.find("a page number is written %d, %3d or %03d"), std::string::npos)
        << pattern << ": " << run.err;
  }
  EXPECT_EQ(FolderEntries(dir.path().string()), expected);
}

TEST_F(ToolExtract, PagesOutsideTheFileAreRefusedBeforeAnythingIsWritten) {
  for (const char* pages : {"4", "2-4", "1,5", "4-last"}) {
    const ToolRun run = Run({"extract", "three.fax", pages, "-o", "page-%d.png"});
    EXPECT_EQ(run.status, 1) << pages;
    EXPECT_NE(run.err.find("does not exist (the file has 3 pages)"), std::string::npos) << run.err;
  }
  EXPECT_EQ(FolderEntries(dir.path().string()), std::vector<std::string>{"three.fax"});
}

// A page whose data stop after a few rows: what was decoded is written, with a warning that
// names the page and the rows; --strict turns it into a failure.
class DamagedPage : public ToolExtract {
 protected:
  void SetUp() override {
    ToolExtract::SetUp();
    PageRecipe cut = FaxPage(pages_[0], true, true);
    const BitPage top = [&] {
      BitPage rows = BitPage::White(pages_[0].width, 20);
      std::copy_n(pages_[0].rows.begin(), rows.rows.size(), rows.rows.begin());
      return rows;
    }();
    cut.data = EncodeWithLibtiff(top, TiffCoding::kGroup4);  // 20 rows for a 90-row page
    WriteBytes(dir.File("damaged.fax"), BuildFaxFile({FaxPage(pages_[1], true, true), cut}));
  }
};

TEST_F(DamagedPage, ExtractKeepsTheDecodedRowsAndWarns) {
  const ToolRun run = Run({"extract", "damaged.fax", "2", "-o", "cut.pbm"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.rfind("faxpage: warning: damaged.fax: page 2 is damaged: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("from row 21 on could not be decoded"), std::string::npos) << run.err;
  const BitPage got = ToBitPage(ReadImages(dir.File("cut.pbm"))[0]);
  ASSERT_EQ(got.height, 90);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < got.width; ++x) {
      ASSERT_EQ(got.Pixel(x, y), y < 20 ? pages_[0].Pixel(x, y) : false) << x << "," << y;
    }
  }
  const ToolRun strict = Run({"extract", "damaged.fax", "2", "-o", "cut.png", "--strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("page 2 is damaged"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("cut.png")));
}

TEST_F(DamagedPage, CheckReportsDamagedPagesOfEveryFile) {
  const ToolRun clean = Run({"check", "three.fax"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "three.fax: 3 pages, no damage\n");

  WriteBytes(dir.File("note.txt"), Bytes{'h', 'i'});
  const ToolRun several = Run({"check", "three.fax", "damaged.fax", "note.txt"});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out.substr(0, several.out.find("damaged.fax: page 2")),
            "three.fax: 3 pages, no damage\n");
  EXPECT_NE(several.out.find("damaged.fax: page 2 is damaged: 70 rows from row 21 on"),
            std::string::npos)
      << several.out;
  EXPECT_NE(several.out.find("damaged.fax: 1 of 2 pages damaged\n"), std::string::npos);
  // Not on a terminal: no progress bar, only the error.
  EXPECT_EQ(several.err, "faxpage: note.txt: not a fax page file\n");
}

TEST_F(ToolExtract, CheckShowsAProgressBarOnlyOnATerminalAndOnlyForSeveralFiles) {
  std::filesystem::copy_file(dir.File("three.fax"), dir.File("copy.fax"));
  const ToolRun several =
      RunToolOnTerminal({"check", "three.fax", "copy.fax"}, dir.path().string());
  EXPECT_EQ(several.status, 0);
  EXPECT_NE(several.out.find("\r["), std::string::npos) << several.out;
  EXPECT_NE(several.out.find("] 1/2 "), std::string::npos) << several.out;
  EXPECT_NE(several.out.find("copy.fax: 3 pages, no damage"), std::string::npos);

  const ToolRun one = RunToolOnTerminal({"check", "three.fax"}, dir.path().string());
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.find('['), std::string::npos) << one.out;

  const ToolRun piped = Run({"check", "three.fax", "copy.fax"});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "three.fax: 3 pages, no damage\ncopy.fax: 3 pages, no damage\n");
}

// The size of the framed picture whose frame's top-left corner is the first ink pixel at or
// right of column left, scanning rows from the top: the frame's top and left edges are
// unbroken ink.
struct Frame {
  int x = -1;
  int y = -1;
  int width = 0;
  int height = 0;
};
Frame FindFrame(const faxpage::io::GrayImage& sheet, int left, int right) {
  Frame frame;
  for (int y = 0; y < sheet.height && frame.x < 0; ++y) {
    for (int x = left; x < right; ++x) {
      if (sheet.Row(y)[x] == 0) {
        frame.x = x;
        frame.y = y;
        break;
      }
    }
  }
  if (frame.x < 0) return frame;
  while (frame.x + frame.width < sheet.width && sheet.Row(frame.y)[frame.x + frame.width] == 0)
    ++frame.width;
  while (frame.y + frame.height < sheet.height && sheet.Row(frame.y + frame.height)[frame.x] == 0)
    ++frame.height;
  return frame;
}

TEST_F(ToolExtract, ThumbsDrawsEveryPageInACellOfOneSize) {
  // The same three pages, and then with a 20,000-pixel-wide page in the middle.
  BitPage wide = BitPage::White(20000, 64);
  for (int y = 8; y < 56; ++y)
    for (int x = 0; x < 20000; x += 3) wide.Set(x, y);
  WriteBytes(dir.File("wide.fax"),
             BuildFaxFile({FaxPage(pages_[0], false, false), FaxPage(wide, true, true),
                           FaxPage(pages_[2], true, false)}));
  ASSERT_EQ(Run({"thumbs", "three.fax", "-o", "sheet.png"}).status, 0);
  const ToolRun run = Run({"thumbs", "wide.fax", "-o", "wide.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const faxpage::io::GrayImage sheet = ReadImages(dir.File("sheet.png"))[0];
  const faxpage::io::GrayImage withWide = ReadImages(dir.File("wide.png"))[0];

  // One row of three cells of one size: the wide page changes nothing outside its own cell.
  ASSERT_EQ(withWide.width, sheet.width);
  ASSERT_EQ(withWide.height, sheet.height);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (x >= sheet.width / 3 && x < sheet.width * 2 / 3) continue;
      ASSERT_EQ(withWide.Row(y)[x], sheet.Row(y)[x]) << x << "," << y;
    }
  }
  // The wide page fills its cell across, as the 432-pixel page 3 does, at its own aspect
  // ratio: 20,000 x 64 is a strip.
  const Frame strip = FindFrame(withWide, withWide.width / 3, withWide.width * 2 / 3);
  const Frame page3 = FindFrame(withWide, withWide.width * 2 / 3, withWide.width);
  EXPECT_EQ(strip.width, page3.width);
  EXPECT_EQ(strip.height, 3);  // one picture row in its frame
  // Pages are reduced with their aspect ratio: 432 x 64 standard rows, 256 x 120 fine rows.
  const Frame page1 = FindFrame(sheet, 0, sheet.width / 3);
  const Frame page2 = FindFrame(sheet, sheet.width / 3, sheet.width * 2 / 3);
  EXPECT_NEAR(static_cast<double>(page1.height - 2) / (page1.width - 2), 90.0 * 2 / 320, 0.05);
  EXPECT_NEAR(static_cast<double>(page2.height - 2) / (page2.width - 2), 120.0 / 256, 0.05);
  // The strokes show as grey.
  int grey = 0;
  for (std::uint8_t value : sheet.pixels) grey += value > 0 && value < 180;
  EXPECT_GT(grey, 100);
}

TEST_F(ToolExtract, ThumbsLaysOutManyPagesInRowsOfSix) {
  // Thirteen pages, the three of three.fax over and over: rows of six, six and one cell, the
  // sheet written a row of cells at a time. Pages 1, 7 and 13 are the same page in the first
  // column of each row, and look there as page 1 does on the sheet of three.
  std::vector<PageRecipe> thirteen;
  for (int i = 0; i < 13; ++i) {
    const int kind = i % 3;
    thirteen.push_back(FaxPage(pages_[kind], kind != 0, kind == 1));
  }
  WriteBytes(dir.File("thirteen.fax"), BuildFaxFile(thirteen));
  ASSERT_EQ(Run({"thumbs", "three.fax", "-o", "three.png"}).status, 0);
  const ToolRun run = Run({"thumbs", "thirteen.fax", "-o", "thirteen.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const faxpage::io::GrayImage three = ReadImages(dir.File("three.png"))[0];
  const faxpage::io::GrayImage sheet = ReadImages(dir.File("thirteen.png"))[0];

  // Three rows of cells and the margin below them; the sheet of three is one row and it.
  ASSERT_EQ((sheet.height - three.height) % 2, 0);
  const int rowHeight = (sheet.height - three.height) / 2;
  const int margin = three.height - rowHeight;
  ASSERT_GT(margin, 0);
  EXPECT_EQ((sheet.width - margin) * 3, (three.width - margin) * 6);

  const Frame page1 = FindFrame(three, 0, three.width / 3);
  ASSERT_GE(page1.x, 0);
  const int cellBottom = page1.y + page1.height;  // the page numbers below differ
  for (int band = 0; band < 3; ++band) {
    for (int y = 0; y < cellBottom; ++y) {
      for (int x = 0; x < three.width / 3; ++x) {
        ASSERT_EQ(sheet.Row(band * rowHeight + y)[x], three.Row(y)[x])
            << "row of cells " << band << ", " << x << "," << y;
      }
    }
  }
  // Right of page 13, and below the last row of cells, only background.
  const std::uint8_t background = three.Row(0)[0];
  for (int y = 2 * rowHeight; y < sheet.height; ++y) {
    for (int x = three.width / 3; x < sheet.width; ++x)
      ASSERT_EQ(sheet.Row(y)[x], background) << x << "," << y;
  }
  for (int y = 3 * rowHeight; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) ASSERT_EQ(sheet.Row(y)[x], background) << x << "," << y;
  }
}

TEST_F(ToolExtract, ThumbsDrawsTheSameSheetOnAnyNumberOfThreads) {
  // 50 pages of several sizes and both codings, pages 7, 23 and 41 cut short: the pages are
  // decoded on the threads -j asks for, and the sheet and the warnings (in page order) are
  // the same byte for byte.
  std::vector<PageRecipe> recipes;
  for (int i = 0; i < 50; ++i) {
    const BitPage page = Strokes(160 + 16 * (i % 5), 48 + 8 * (i % 7), i);
    recipes.push_back(FaxPage(page, i % 3 != 0, i % 2 == 0));
    if (i == 6 || i == 22 || i == 40) {
      BitPage top = BitPage::White(page.width, 12);
      std::copy_n(page.rows.begin(), top.rows.size(), top.rows.begin());
      recipes.back().data = EncodeWithLibtiff(top, TiffCoding::kGroup4);
      recipes.back().compression = 1;  // Group 4
    }
  }
  WriteBytes(dir.File("fifty.fax"), BuildFaxFile(recipes));
  const ToolRun one = Run({"thumbs", "fifty.fax", "-o", "one.png", "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  std::size_t at = 0;
  for (const char* page : {"page 7 ", "page 23 ", "page 41 "}) {
    at = one.err.find(std::string("faxpage: warning: fifty.fax: ") + page + "is damaged", at);
    EXPECT_NE(at, std::string::npos) << page << "\n" << one.err;
  }
  for (const char* jobs : {"4", "16"}) {
    const std::string sheet = std::string("j") + jobs + ".png";
    const ToolRun many = Run({"thumbs", "fifty.fax", "-o", sheet, "-j", jobs});
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.err, one.err) << jobs;
    EXPECT_EQ(ReadBytes(dir.File(sheet)), ReadBytes(dir.File("one.png"))) << jobs;
  }
}

// A page of the largest size needs a 512 MiB bitmap: within 300 MB of address space the
// commands that decode it fail, naming the file, and leave no output behind; check, which
// needs no bitmap, does not.
TEST_F(ToolExtract, APageTooLargeForMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit stops a sanitized program before it starts";
#else
  PageRecipe largest;
  largest.width = 65520;
  largest.height = 65535;
  largest.data = Bytes(64, 0);
  WriteBytes(dir.File("large.fax"), BuildFaxFile({FaxPage(pages_[0], true, true), largest,
                                                  FaxPage(pages_[1], true, true)}));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c : {
           Case{{"thumbs", "large.fax", "-o", "out.png"},
                "faxpage: large.fax: page 2: not enough memory\n"},
           Case{{"extract", "large.fax", "all", "-o", "out-%d.pbm"},
                "faxpage: large.fax: not enough memory\n"},
           Case{{"extract", "large.fax", "all", "-o", "out.tif"},
                "faxpage: large.fax: not enough memory\n"},
       }) {
    const ToolRun run = RunToolInAddressSpace(300'000'000, c.args, dir.path().string());
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.err, c.message) << c.args[0];
  }
  EXPECT_EQ(FolderEntries(dir.path().string()),
            (std::vector<std::string>{"large.fax", "three.fax"}));
  // check validates pages without a bitmap: within the same address space it finds the page's
  // data damaged (64 zero bytes decode no row) rather than running out of memory.
  const ToolRun check =
      RunToolInAddressSpace(300'000'000, {"check", "large.fax"}, dir.path().string());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("page 2 is damaged"), std::string::npos) << check.out;
#endif
}

TEST_F(ToolExtract, ThumbsDrawsStandardPagesAtTheirTrueHeight) {
  // A fine page and the same page at standard resolution (every second row): on paper they
  // are the same, and so are their pictures.
  const BitPage fine = Strokes(1728, 2200, 4);
  BitPage standard = BitPage::White(1728, 1100);
  for (int y = 0; y < 1100; ++y)
    std::copy_n(fine.rows.begin() + static_cast<std::ptrdiff_t>(2 * y) * fine.stride, fine.stride,
                standard.rows.begin() + static_cast<std::ptrdiff_t>(y) * standard.stride);
  WriteBytes(dir.File("letter.fax"),
             BuildFaxFile({FaxPage(fine, true, true), FaxPage(standard, true, false)}));
  const ToolRun run = Run({"thumbs", "letter.fax", "-o", "sheet.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const faxpage::io::GrayImage sheet = ReadImages(dir.File("sheet.png"))[0];
  const Frame finePicture = FindFrame(sheet, 0, sheet.width / 2);
  const Frame standardPicture = FindFrame(sheet, sheet.width / 2, sheet.width);
  // 1728 pixels across become 108; 11.2 inches down at 204 / 16 pixels per inch, 143.
  EXPECT_EQ(finePicture.width - 2, 108);
  EXPECT_EQ(finePicture.height - 2, 143);
  EXPECT_EQ(standardPicture.width, finePicture.width);
  EXPECT_EQ(standardPicture.height, finePicture.height);
  EXPECT_EQ(standardPicture.y, finePicture.y);
}

}  // namespace
}  // namespace faxtest
