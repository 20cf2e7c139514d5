// PDF and TIFF output and convert, run as processes on fax page files of real text pages
// (rendered by ghostscript at the fax resolutions), checked with peers that are not ours: qpdf
// --check, poppler's pdfimages (-list, -png, -ccitt), ghostscript rendering the PDF at the
// page's resolution, and libtiff reading the TIFF's raw strips.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "faxpage-io/read_image.h"
#include "faxpage/faxpage.h"
#include "peer_commands.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

namespace fs = std::filesystem;

// A page of text as ghostscript renders it at 204 x ydpi dpi on a 1728-pixel line: lines of
// words in a real font, different for every seed.
BitPage RenderText(const TempDir& dir, int ydpi, int seed) {
  // Both heights make the same page on paper: 2292 rows at 196 dpi and 1146 rows at 98 dpi are
  // 11.694 inches each. A ydpi other than 196 gets the 1146 rows.
  const int height = ydpi == 196 ? 2292 : 1146;
  // The seed alone names the files, so two calls in one folder need different seeds even when
  // their resolutions differ.
  const std::string ps = dir.File("text" + std::to_string(seed) + ".ps");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ghostscript opens it. The 56 lines start at y = 770 and step down by 13 points to
  // 770 - 55 * 13 = 55, so the last one is still on the page; seed 1 gives an 11 point font, seed
  // 2 a 12 point one.
  std::ofstream(ps) << "/Times-Roman findfont " << 10 + seed % 3 << " scalefont setfont\n"
                    << "0 1 55 { /i exch def 40 770 i 13 mul sub moveto\n"
                    << "(Fax page " << seed << ": the quick brown fox jumps over the lazy dog "
                    << "0123456789 ABCDEFGHIJ) show i " << seed << " add 10 string cvs show"
                    << " } for showpage\n";
  const std::string pbm = ps + ".pbm";
  // -g fixes the bitmap in pixels, so its size does not depend on ghostscript's default paper.
  const Command gs = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x" +
                           std::to_string(ydpi) + " -g1728x" + std::to_string(height) +
                           " -sOutputFile=" + Quoted(pbm) + " " + Quoted(ps));
  EXPECT_EQ(gs.status, 0) << gs.out;
  return ReadPage(pbm);
}

// One page's line of pdfimages -list.
struct ListedImage {
  int page = 0;
  int width = 0;
  int height = 0;
  std::string encoding;
  // The resolutions pdfimages works out from the pixels and the size the image is drawn at, so
  // they test the page's geometry and not just the image's.
  int xppi = 0;
  int yppi = 0;
};

std::vector<ListedImage> ListImages(const std::string& pdf) {
  const Command list = Shell("pdfimages -list " + Quoted(pdf));
  EXPECT_EQ(list.status, 0) << list.out;
  std::vector<ListedImage> images;
  std::istringstream lines(list.out);
  std::string line;
  // The heading and the line of dashes have no number in the first column, so reading image.page
  // fails there and the line is skipped.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    ListedImage image;
    std::string num, type, color, comp, bpc, interp, object, generation;
    // The order follows the columns of the listing; the object ID takes two words, its number and
    // its generation. Columns the tests do not use still have to be read to reach the ones after
    // them.
    if (!(words >> image.page >> num >> type >> image.width >> image.height >> color >> comp >>
          bpc >> image.encoding >> interp >> object >> generation >> image.xppi >> image.yppi))
      continue;
    images.push_back(image);
  }
  return images;
}

// What a file's pages hold and how the tests expect them out.
struct ExpectedPage {
  BitPage pixels;
  int ydpi;
  bool stored;  // the stored data go into PDF and TIFF unchanged
};

// The two text pages are rendered once for the suite and shared read-only by the tests, while each
// test builds its own text.fax in its own folder and may write there freely.
class ToolPdf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fine_ = new BitPage(RenderText(*dir_, 196, 1));
    standard_ = new BitPage(RenderText(*dir_, 98, 2));
    WritePbm(dir_->File("fine.pbm"), *fine_);
    WritePbm(dir_->File("standard.pbm"), *standard_);
  }
  static void TearDownTestSuite() {
    delete fine_;
    delete standard_;
    delete dir_;
  }
  // The order of these commands fixes the page numbers the tests count on: 1 is Group 4 fine, 2
  // Group 4 standard, 3 Group 3 fine, 4 Group 3 standard. A change here must be carried into text_
  // and into the tests that pick pages by index.
  void SetUp() override {
    // Both codings at both resolutions, as faxpage itself writes them.
    ASSERT_EQ(Run({"create", "text.fax", dir_->File("fine.pbm")}).status, 0);
    ASSERT_EQ(Run({"add", "text.fax", dir_->File("standard.pbm"), "--standard"}).status, 0);
    ASSERT_EQ(Run({"add", "text.fax", dir_->File("fine.pbm"), "--g3"}).status, 0);
    ASSERT_EQ(Run({"add", "text.fax", dir_->File("standard.pbm"), "--g3", "--standard"}).status, 0);
    // One entry per page of text.fax, in page order; stored is true throughout because a plain
    // extract passes all four pages on as they are.
    text_ = {
        {*fine_, 196, true}, {*standard_, 98, true}, {*fine_, 196, true}, {*standard_, 98, true}};
  }
  // The tool runs inside the test's folder, so arguments can be relative names and its messages
  // show those same names.
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  // Reads the coded bytes of each page through the library, not the tool, to have something to
  // compare the tool's PDF and TIFF streams with.
  std::vector<std::vector<std::uint8_t>> StoredData(const std::string& name) {
    const faxpage::FaxFile file = faxpage::FaxFile::Open(dir.File(name));
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t i = 0; i < file.size(); ++i) data.push_back(file.ReadData(i));
    return data;
  }

  // Checks pdf against the pages with every peer; stored data compared to the streams
  // pdfimages -ccitt extracts where expected says they pass unchanged.
  void CheckPdf(const std::string& pdf, const std::vector<ExpectedPage>& expected,
                const std::vector<std::vector<std::uint8_t>>& stored) {
    // The checks go from the file's structure to its image list, then to the image streams and
    // last to the drawn pages. A failing ASSERT leaves this function but not the test that called
    // it.
    const std::string path = dir.File(pdf);
    const Command check = Shell("qpdf --check " + Quoted(path));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.out;

    const std::vector<ListedImage> images = ListImages(path);
    // The count has to match before the loops below use one index for both lists.
    ASSERT_EQ(images.size(), expected.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
      EXPECT_EQ(images[i].encoding, "ccitt") << "page " << i + 1;
      EXPECT_EQ(images[i].width, expected[i].pixels.width);
      EXPECT_EQ(images[i].height, expected[i].pixels.height);
      EXPECT_EQ(images[i].xppi, 204) << "page " << i + 1;
      EXPECT_EQ(images[i].yppi, expected[i].ydpi) << "page " << i + 1;
    }

    // The extracted files land beside the PDF: text.pdf gives text.pdf-img-000.png and
    // text.pdf-img-g-000.ccitt. A test that lists the PDF's folder has to do so before this call,
    // and one that reads the .params files has to do so after it.
    const std::string prefix = dir.File(pdf + "-img");
    ASSERT_EQ(Shell("pdfimages -png " + Quoted(path) + " " + Quoted(prefix)).status, 0);
    ASSERT_EQ(Shell("pdfimages -ccitt " + Quoted(path) + " " + Quoted(prefix + "-g")).status, 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      char number[32];
      // pdfimages numbers images from 0 with at least three digits, so page 3 is -002. The number
      // stands for the page because each page holds exactly one image, as the list above has
      // confirmed.
      std::snprintf(number, sizeof number, "-%03zu", i);
      EXPECT_TRUE(ReadPage(prefix + number + ".png") == expected[i].pixels)
          << "pdfimages -png, page " << i + 1;
      const Bytes stream = ReadBytes(prefix + "-g" + number + ".ccitt");
      // stored is indexed only for pages marked as stored, so a caller whose pages are all
      // re-encoded can pass an empty list.
      if (expected[i].stored) {
        EXPECT_TRUE(stream == stored[i]) << "stored data, page " << i + 1;
      }

      // Ghostscript at the page's resolution draws the image pixel for pixel.
      const std::string rendered = prefix + number + "-gs.pbm";
      // No -g here, unlike in RenderText: the bitmap's size comes from the PDF page itself. A page
      // 841.959 points tall at 98 dpi gives 1146 rows, so a wrong page size shows up as a
      // different picture.
      const Command gs =
          Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x" +
                std::to_string(expected[i].ydpi) + " -dFirstPage=" + std::to_string(i + 1) +
                " -dLastPage=" + std::to_string(i + 1) + " -sOutputFile=" + Quoted(rendered) + " " +
                Quoted(path));
      ASSERT_EQ(gs.status, 0) << gs.out;
      EXPECT_TRUE(ReadPage(rendered) == expected[i].pixels) << "ghostscript, page " << i + 1;
    }
  }

  static TempDir* dir_;
  static BitPage* fine_;
  static BitPage* standard_;
  std::vector<ExpectedPage> text_;
  // GoogleTest makes a new fixture object for each test, so this folder starts without the files
  // of other tests.
  TempDir dir;
};

TempDir* ToolPdf::dir_ = nullptr;
BitPage* ToolPdf::fine_ = nullptr;
BitPage* ToolPdf::standard_ = nullptr;

// The bytes of the first strip of the current page of tiff as stored, read into room for more
// than expected (so that a longer strip shows as one).
std::vector<std::uint8_t> FirstRawStrip(TIFF* tiff, std::size_t expected) {
  // With 16 bytes to spare a strip that is 5 bytes too long comes back 5 bytes too long and
  // compares unequal; cut to the expected size it could look right.
  std::vector<std::uint8_t> strip(expected + 16);
  const tmsize_t got = TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  // libtiff returns -1 on failure, which becomes an empty vector here and so differs from any page
  // that has data.
  strip.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return strip;
}

TEST_F(ToolPdf, BothCodingsAtBothResolutionsPassIntoThePdfUnchanged) {
  const ToolRun run = Run({"extract", "text.fax", "all", "-o", "text.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  CheckPdf("text.pdf", text_, StoredData("text.fax"));
  // The producer is named, and the pages measure the fax page at its resolution: a standard
  // page of half the rows is as tall on paper as a fine one.
  const Command info = Shell("pdfinfo -f 1 -l 2 " + Quoted(dir.File("text.pdf")));
  EXPECT_NE(info.out.find("Producer:        faxpage"), std::string::npos) << info.out;
  // 1728 pixels at 204 dpi are 1728 * 72 / 204 = 609.882 points, and 2292 rows at 196 dpi are 2292
  // * 72 / 196 = 841.959 points.
  EXPECT_NE(info.out.find("Page    1 size:  609.882 x 841.959 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    2 size:  609.882 x 841.959 pts"), std::string::npos) << info.out;

  // PDF pages carry their fax page numbers as labels, as qpdf reads them: (index, first number)
  // of each run of consecutive pages.
  ASSERT_EQ(Run({"extract", "text.fax", "4,1-2", "-o", "some.pdf"}).status, 0);
  // The list 4,1-2 puts fax pages 4, 1 and 2 into the PDF in that order. Page 4 is a run of its
  // own at index 0, and pages 1 and 2 form a run that starts at index 1 with number 1, which gives
  // [0,4] and [1,1].
  const Command labels =
      Shell("qpdf --json=2 --json-key=pagelabels " + Quoted(dir.File("some.pdf")) +
            " | jq -c '[.pagelabels[] | [.index, .label[\"/St\"]]]'");
  EXPECT_EQ(labels.out, "[[0,4],[1,1]]\n");
}

TEST_F(ToolPdf, OtherGroup3FormsAndDamagedPagesAreReencodedAsGroup4) {
  // Group 3 with two-dimensional rows and fill bits, from libtiff, has no form this writer
  // passes; a Group 4 page whose data stop half way is damaged.
  PageRecipe twoD = LibtiffPageRecipe(*fine_, TiffCoding::kGroup3TwoDFillBits, true);
  PageRecipe cut = LibtiffPageRecipe(*standard_, TiffCoding::kGroup4, false);
  cut.data.resize(cut.data.size() / 2);
  WriteBytes(dir.File("mixed.fax"), BuildFaxFile({twoD, cut}));
  // What the tool itself decodes from the cut page is the reference for the PDF, since the
  // original pixels can no longer be expected.
  ASSERT_EQ(Run({"extract", "mixed.fax", "2", "-o", "decoded.pbm"}).status, 0);
  const BitPage decoded = ReadPage(dir.File("decoded.pbm"));
  // Makes sure the cut did change the picture; otherwise the PDF check below could not tell a
  // damaged page from a whole one.
  ASSERT_FALSE(decoded == *standard_);

  const ToolRun run = Run({"extract", "mixed.fax", "all", "-o", "mixed.pdf"});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match at the start alone, so this requires the warning to be the
  // first thing on stderr.
  EXPECT_EQ(run.err.rfind("faxpage: warning: mixed.fax: page 2 is damaged: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("re-encoded as Group 4"), std::string::npos) << run.err;
  CheckPdf("mixed.pdf", {{*fine_, 196, false}, {decoded, 98, false}}, {});
  // CheckPdf's pdfimages -ccitt run wrote this file, so it exists only after that call. It holds
  // fax decoder options, and -4 is the one for Group 4.
  const std::string params = dir.File("mixed.pdf-img-g-000.params");
  EXPECT_EQ(ReadBytes(params).at(0), '-') << "K < 0: Group 4";
  EXPECT_EQ(ReadBytes(params).at(1), '4');

  // The same damage that is a warning above becomes a failure with --strict, and no PDF may be
  // left behind.
  EXPECT_EQ(Run({"extract", "mixed.fax", "all", "-o", "strict.pdf", "--strict"}).status, 1);
  EXPECT_FALSE(fs::exists(dir.File("strict.pdf")));
}

TEST_F(ToolPdf, WithG4Group3PagesGoOutAsGroup4OfTheSamePixels) {
  const auto stored = StoredData("text.fax");
  const ToolRun plain = Run({"extract", "text.fax", "all", "-o", "plain.pdf"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ToolRun pdf = Run({"extract", "text.fax", "all", "-o", "g4.pdf", "--g4"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  // The Group 4 pages pass as stored; the Group 3 ones are Group 4 now, of the same pixels.
  CheckPdf(
      "g4.pdf",
      {{*fine_, 196, true}, {*standard_, 98, true}, {*fine_, 196, false}, {*standard_, 98, false}},
      stored);
  // Image numbers count from 0, so these are pages 3 and 4, the two that were Group 3 in text.fax.
  for (const char* page : {"002", "003"}) {
    const Bytes params = ReadBytes(dir.File(std::string("g4.pdf-img-g-") + page + ".params"));
    EXPECT_EQ(std::string(params.begin(), params.begin() + 2), "-4") << "page " << page;
  }
  EXPECT_LT(fs::file_size(dir.File("g4.pdf")), fs::file_size(dir.File("plain.pdf")));
  // Other pages, another document: another ID.
  const Command ids = Shell("grep -a -o '/ID \\[<[0-9a-f]*>' " + Quoted(dir.File("plain.pdf")) +
                            " " + Quoted(dir.File("g4.pdf")) + " | sort -u -t '[' -k 2 | wc -l");
  // grep puts the file name before each match, so sort compares from the part after the bracket,
  // the ID itself. Equal IDs would fold into one line and give 1.
  EXPECT_EQ(ids.out, "2\n");

  // convert writes the same bytes; a TIFF gets every page as Group 4, the stored ones
  // unchanged.
  ASSERT_EQ(Run({"convert", "text.fax", "-o", "c/%f.pdf", "--g4"}).status, 0);
  // The same pages with the same options must give the same file by either command. The test does
  // not create the folder c beforehand; convert has to.
  EXPECT_TRUE(ReadBytes(dir.File("c/text.pdf")) == ReadBytes(dir.File("g4.pdf")));
  ASSERT_EQ(Run({"convert", "text.fax", "-o", "c/%f.tif", "--g4"}).status, 0);
  // TIFFOpen already stands on the first page, so the loop moves on only from the second one.
  TIFF* tiff = TIFFOpen(dir.File("c/text.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  for (int page = 0; page < 4; ++page) {
    if (page > 0) {
      ASSERT_EQ(TIFFReadDirectory(tiff), 1);
    }
    std::uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4) << "page " << page + 1;
    // Only pages 1 and 2 were Group 4 before; the strips of the other two are new data, and the
    // pixel comparison at the end covers them.
    if (page < 2) {
      EXPECT_TRUE(FirstRawStrip(tiff, stored[page].size()) == stored[page]) << "page " << page + 1;
    }
  }
  TIFFClose(tiff);
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  ASSERT_TRUE(faxpage::io::ReadImageFile(dir.File("c/text.tif"), &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(ToBitPage(pages[i]) == text_[i].pixels);
}

TEST_F(ToolPdf, OneDimensionalGroup3FromOtherWritersPassesUnchangedWithItsFillBits) {
  // libtiff's one-dimensional Group 3, without fill bits and with EOLs made to end on byte
  // boundaries: both decode the same in every reader, so both pass as stored.
  const PageRecipe plain = LibtiffPageRecipe(*fine_, TiffCoding::kGroup3OneD, true);
  const PageRecipe filled = LibtiffPageRecipe(*standard_, TiffCoding::kGroup3OneDFillBits, false);
  WriteBytes(dir.File("libtiff.fax"), BuildFaxFile({plain, filled}));
  const auto stored = StoredData("libtiff.fax");

  const ToolRun pdf = Run({"extract", "libtiff.fax", "all", "-o", "libtiff.pdf"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  CheckPdf("libtiff.pdf", {{*fine_, 196, true}, {*standard_, 98, true}}, stored);

  const ToolRun tif = Run({"extract", "libtiff.fax", "all", "-o", "libtiff.tif"});
  ASSERT_EQ(tif.status, 0) << tif.err;
  TIFF* tiff = TIFFOpen(dir.File("libtiff.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // The expected options by page: none for the plain form, the fill bit flag for the one whose
  // EOLs end on byte boundaries. A reader needs the flag to know how the data are laid out.
  const std::uint32_t options[] = {0, GROUP3OPT_FILLBITS};
  for (int page = 0; page < 2; ++page) {
    if (page > 0) {
      ASSERT_EQ(TIFFReadDirectory(tiff), 1);
    }
    std::uint16_t compression = 0;
    // Starts at a value neither page expects, so a call that sets nothing cannot pass for the 0 of
    // the first page.
    std::uint32_t t4options = 99;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &t4options);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX3) << "page " << page + 1;
    EXPECT_EQ(t4options, options[page]) << "page " << page + 1;
    EXPECT_TRUE(FirstRawStrip(tiff, stored[page].size()) == stored[page]) << "page " << page + 1;
  }
  TIFFClose(tiff);
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  ASSERT_TRUE(faxpage::io::ReadImageFile(dir.File("libtiff.tif"), &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(ToBitPage(pages[0]) == *fine_);
  EXPECT_TRUE(ToBitPage(pages[1]) == *standard_);
}

TEST_F(ToolPdf, TiffPagesCarryTheStoredDataAsTheirStrips) {
  const ToolRun run = Run({"extract", "text.fax", "all", "-o", "text.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto stored = StoredData("text.fax");
  TIFF* tiff = TIFFOpen(dir.File("text.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  const std::uint16_t compressions[] = {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX4,
                                        COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX3};
  for (int page = 0; page < 4; ++page) {
    if (page > 0) {
      ASSERT_EQ(TIFFReadDirectory(tiff), 1);
    }
    std::uint16_t compression = 0, number = 0, total = 0;
    std::uint32_t options = 99;
    float xres = 0, yres = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &total);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
    EXPECT_EQ(compression, compressions[page]);
    // The options tag belongs to Group 3 compression, so it is read for pages 3 and 4 only; 0
    // means one-dimensional rows without fill bits.
    if (compression == COMPRESSION_CCITTFAX3) {
      TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &options);
      EXPECT_EQ(options, 0u);
    }
    // TIFF page numbers count from 0, as the loop does, while the total is the plain count of 4.
    EXPECT_EQ(number, page);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(xres, 204.0f);
    EXPECT_EQ(yres, static_cast<float>(text_[page].ydpi));
    // With a single strip, comparing strip 0 compares the whole page.
    ASSERT_EQ(TIFFNumberOfStrips(tiff), 1u);
    EXPECT_TRUE(FirstRawStrip(tiff, stored[page].size()) == stored[page]) << "page " << page + 1;
  }
  // 0 means there is no further directory, so the file holds exactly the four pages.
  EXPECT_EQ(TIFFReadDirectory(tiff), 0);
  TIFFClose(tiff);
  // libtiff's decoder gives the pages' pixels.
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  ASSERT_TRUE(faxpage::io::ReadImageFile(dir.File("text.tif"), &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 4u);
  for (int page = 0; page < 4; ++page)
    EXPECT_TRUE(ToBitPage(pages[page]) == text_[page].pixels) << "page " << page + 1;
}

TEST_F(ToolPdf, ConvertGoesOnPastAFailingFileAndWritesTheSameOnAnyNumberOfThreads) {
  // The tree tests how convert picks files: it must go down into older, accept the extension in
  // capitals, report broken.fax and pass over notes.txt without a word.
  fs::create_directories(dir.path() / "archive" / "older");
  fs::copy_file(dir.File("text.fax"), dir.File("archive/a.fax"));
  fs::copy_file(dir.File("text.fax"), dir.File("archive/older/b.FAX"));
  WriteBytes(dir.File("archive/broken.fax"), Bytes{'n', 'o', 't', ' ', 'f', 'a', 'x'});
  WriteBytes(dir.File("archive/notes.txt"), Bytes{'h', 'i'});

  const ToolRun many = Run({"convert", "archive", "text.fax", "-o", "pdf/%f.pdf", "-j", "4"});
  // One bad file sets the exit status to 1, yet the three good ones must still be written.
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "faxpage: archive/broken.fax: not a fax page file\n");
  // This listing has to come before CheckPdf, which puts its extracted images into the same
  // folder.
  EXPECT_EQ(FolderEntries(dir.File("pdf")),
            (std::vector<std::string>{"a.pdf", "b.pdf", "text.pdf"}));
  CheckPdf("pdf/b.pdf", text_, StoredData("text.fax"));

  // The good files again, by name and on one thread. Without broken.fax the status is 0, and each
  // PDF must equal the one written on four threads byte for byte.
  const ToolRun one = Run({"convert", "archive/a.fax", "archive/older/b.FAX", "text.fax", "-o",
                           "one/%f.pdf", "-j", "1"});
  EXPECT_EQ(one.status, 0) << one.err;
  for (const char* name : {"a.pdf", "b.pdf", "text.pdf"})
    EXPECT_TRUE(ReadBytes(dir.File(std::string("one/") + name)) ==
                ReadBytes(dir.File(std::string("pdf/") + name)))
        << name;

  // A file per page, named by file and page number.
  const ToolRun images = Run({"convert", "text.fax", "-o", "png/%f-%02d.png"});
  ASSERT_EQ(images.status, 0) << images.err;
  EXPECT_EQ(FolderEntries(dir.File("png")),
            (std::vector<std::string>{"text-01.png", "text-02.png", "text-03.png", "text-04.png"}));
  // Page 4 is the standard page stored as Group 3, so the number in the name is checked against
  // the content.
  EXPECT_TRUE(ReadPage(dir.File("png/text-04.png")) == *standard_);
  const ToolRun tiffs = Run({"convert", "text.fax", "-o", "%f.tif"});
  ASSERT_EQ(tiffs.status, 0) << tiffs.err;
  EXPECT_TRUE(ReadPage(dir.File("text.tif")) == *fine_);
}

TEST_F(ToolPdf, ConvertShowsAProgressBarOverPagesOnlyOnATerminal) {
  fs::copy_file(dir.File("text.fax"), dir.File("copy.fax"));
  const ToolRun terminal = RunToolOnTerminal(
      {"convert", "text.fax", "copy.fax", "-o", "t/%f.pdf", "-j", "2"}, dir.path().string());
  EXPECT_EQ(terminal.status, 0) << terminal.out;
  // Eight pages in all, counted as they are written.
  EXPECT_NE(terminal.out.find("\r["), std::string::npos) << terminal.out;
  // Two files of four pages each: the bar counts pages, not files, and must reach its end.
  EXPECT_NE(terminal.out.find("] 8/8 "), std::string::npos) << terminal.out;
  const ToolRun quiet = RunToolOnTerminal(
      {"-q", "convert", "text.fax", "copy.fax", "-o", "q/%f.pdf"}, dir.path().string());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  const ToolRun piped = Run({"convert", "text.fax", "copy.fax", "-o", "p/%f.pdf"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "");
}

TEST_F(ToolPdf, ConvertRefusesTemplatesThatCannotWork) {
  fs::create_directories(dir.path() / "other");
  // A second file with the base name text, in another folder: with %f.pdf both would become
  // text.pdf.
  fs::copy_file(dir.File("text.fax"), dir.File("other/text.fax"));
  fs::copy_file(dir.File("text.fax"), dir.File("copy.fax"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"convert", "text.fax", "-o", "%f.png"}, "put a page number (%d)"},
      {{"convert", "text.fax", "-o", "%f.jpg"}, "cannot tell the format"},
      {{"convert", "text.fax", "copy.fax", "-o", "all.pdf"}, "(put %f in TEMPLATE)"},
      {{"convert", "text.fax", "other", "-o", "%f.pdf"}, "would both be written to text.pdf"},
      {{"convert", "text.fax", "-o", "%f.pdf", "-j", "0"}, "-j takes a number"},
      {{"convert", "-", "-o", "%f.pdf"}, "not standard input"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    // Status 2 marks a command that is refused as such, unlike the 1 of a run in which a file
    // failed.
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Only the files the test set up itself remain, so each refusal came before anything was
  // written.
  EXPECT_EQ(FolderEntries(dir.path().string()),
            (std::vector<std::string>{"copy.fax", "other", "text.fax"}));
}

TEST_F(ToolPdf, CheckOnEveryCoreReportsInPageOrder) {
  // Twelve pages, every fourth with its data cut short.
  std::vector<PageRecipe> pages;
  for (int i = 0; i < 12; ++i) {
    PageRecipe page = LibtiffPageRecipe(*standard_, TiffCoding::kGroup4, false);
    // Hits i = 2, 6 and 10, which are pages 3, 7 and 11 as the tool counts them.
    if (i % 4 == 2) page.data.resize(page.data.size() / 3);
    pages.push_back(page);
  }
  WriteBytes(dir.File("twelve.fax"), BuildFaxFile(pages));
  const ToolRun serial = Run({"check", "twelve.fax", "-j", "1"});
  const ToolRun parallel = Run({"check", "twelve.fax", "-j", "8"});
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  // Eight threads may finish pages in any order, so equal output shows that the report is put back
  // into page order.
  EXPECT_EQ(parallel.out, serial.out);
  const std::size_t third = serial.out.find("page 3 is damaged");
  const std::size_t seventh = serial.out.find("page 7 is damaged");
  const std::size_t eleventh = serial.out.find("page 11 is damaged");
  EXPECT_NE(third, std::string::npos) << serial.out;
  // The positions in the text give the order of the messages: page 3 before page 7 before page 11.
  EXPECT_LT(third, seventh);
  EXPECT_LT(seventh, eleventh);
  EXPECT_NE(serial.out.find("twelve.fax: 3 of 12 pages damaged"), std::string::npos);
}

TEST_F(ToolPdf, CreateAndAddEncodeOnEveryCoreAndKeepPageOrder) {
  // A netpbm stream of twelve pages, alternately the fine and the standard text page.
  {
    // The braces around this stream matter: it is closed at their end, before the tool reads the
    // file.
    std::ofstream stream(dir.File("twelve.pbm"), std::ios::binary);
    for (int i = 0; i < 12; ++i) {
      const BitPage& page = i % 2 == 0 ? *fine_ : *standard_;
      // Each page is a complete raw PBM of its own, header and then packed rows. A row of 1728
      // pixels is exactly 216 bytes, so the rows go out without padding bits, and the next header
      // follows directly.
      stream << "P4\n" << page.width << " " << page.height << "\n";
      stream.write(reinterpret_cast<const char*>(page.rows.data()),
                   static_cast<std::streamsize>(page.rows.size()));
    }
  }
  for (const char* coding : {"--g4", "--g3"}) {
    // --force is needed from the second coding on, when one.fax and all.fax are left from the
    // first.
    ASSERT_EQ(Run({"create", "one.fax", "twelve.pbm", coding, "-j", "1", "--force"}).status, 0);
    ASSERT_EQ(Run({"create", "all.fax", "twelve.pbm", coding, "-j", "8", "--force"}).status, 0);
    EXPECT_TRUE(ReadBytes(dir.File("one.fax")) == ReadBytes(dir.File("all.fax"))) << coding;
    // Adding is compared apart from creating, because here the new pages go behind the twelve
    // already in the file.
    ASSERT_EQ(Run({"add", "one.fax", "twelve.pbm", coding, "-j", "1"}).status, 0);
    ASSERT_EQ(Run({"add", "all.fax", "twelve.pbm", coding, "-j", "8"}).status, 0);
    EXPECT_TRUE(ReadBytes(dir.File("one.fax")) == ReadBytes(dir.File("all.fax"))) << coding;
  }
  // all.fax is now the one of the last round, --g3: twelve pages created and twelve added.
  const faxpage::FaxFile file = faxpage::FaxFile::Open(dir.File("all.fax"));
  ASSERT_EQ(file.size(), 24u);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const faxpage::DecodedPage page = file.Decode(i);
    // The alternation holds across the join, since twelve is even and the first added page is
    // again the fine one.
    const BitPage& expected = i % 2 == 0 ? *fine_ : *standard_;
    // The heights must agree before the loop asks the decoded image for each row of the expected
    // page.
    ASSERT_EQ(page.image.height, expected.height) << i;
    for (int y = 0; y < expected.height; ++y)
      ASSERT_TRUE(std::equal(expected.rows.begin() + y * expected.stride,
                             expected.rows.begin() + (y + 1) * expected.stride, page.image.row(y)))
          << "page " << i + 1 << ", row " << y;
  }
}

}  // namespace
}  // namespace faxtest
