// faxpage create run as a process on images that netpbm, ImageMagick and ghostscript make at
// test time: every input kind, the page size of scans, PDF pages, and hostile images that
// must fail at once, under an address-space limit, naming the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "faxpage-io/read_image.h"
#include "faxpage-io/tiff_io.h"
#include "support/fax_file_builder.h"
#include "support/tiff_pages.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// True when every program is on the PATH.
bool HaveTools(const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) return false;
  }
  return true;
}

class ToolImageInput : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args, std::uint64_t addressSpace = 0) {
    if (addressSpace != 0) return RunToolInAddressSpace(addressSpace, args, dir.path().string());
    return RunTool(args, dir.path().string());
  }
  // Runs a shell command in the test folder; false when it failed.
  bool Make(const std::string& command) {
    return std::system(("cd '" + dir.path().string() + "' && " + command).c_str()) == 0;
  }
  // faxpage info's page lines for a file made of images with options.
  std::string PagesOf(const std::vector<std::string>& images,
                      const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"create", "--force", "out.fax"};
    args.insert(args.end(), images.begin(), images.end());
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun create = Run(args);
    if (create.status != 0) return "create failed: " + create.err;
    const std::string info = Run({"info", "out.fax"}).out;
    return info.substr(0, info.rfind("out.fax: "));
  }
  // The fraction of black pixels in page of the file out.fax.
  double BlackShare(int page) {
    if (Run({"extract", "out.fax", std::to_string(page), "-o", "page.pbm"}).status != 0) return -1;
    std::vector<faxpage::io::GrayImage> images;
    std::string error;
    if (!faxpage::io::ReadImageFile(dir.File("page.pbm"), &images, &error)) return -1;
    std::size_t black = 0;
    for (const std::uint8_t pixel : images[0].pixels) black += pixel == 0;
    return static_cast<double>(black) / static_cast<double>(images[0].pixels.size());
  }
  TempDir dir;
};

TEST_F(ToolImageInput, EveryNetpbmKindAndStreamsOfThem) {
  if (!HaveTools({"pbmmake", "pgmramp", "ppmmake", "pnmtoplainpnm", "pamdepth", "pamtopam"})) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  ASSERT_TRUE(Make("pbmmake -g 200 100 > a.pbm && pnmtoplainpnm a.pbm > plain.pbm"));
  ASSERT_TRUE(Make("pgmramp -lr 300 50 > ramp.pgm && pamdepth 65535 ramp.pgm > ramp16.pgm"));
  ASSERT_TRUE(Make("pnmtoplainpnm ramp.pgm > plain.pgm"));
  ASSERT_TRUE(Make("ppmmake rgb:20/20/20 64 32 > dark.ppm && pnmtoplainpnm dark.ppm > plain.ppm"));
  ASSERT_TRUE(Make("pamtopam < dark.ppm > dark.pam && pamtopam < a.pbm > a.pam"));
  ASSERT_TRUE(Make("cat a.pbm ramp.pgm dark.ppm > three.pnm"));
  struct Case {
    const char* image;
    std::string pages;
  };
  const std::string kFine = ", Group 4, 204 x 196 dpi, fine\n";
  for (const Case& c : {
           Case{"a.pbm", "page 1: 208 x 100" + kFine},
           Case{"plain.pbm", "page 1: 208 x 100" + kFine},
           Case{"ramp.pgm", "page 1: 304 x 50" + kFine},
           Case{"ramp16.pgm", "page 1: 304 x 50" + kFine},
           Case{"plain.pgm", "page 1: 304 x 50" + kFine},
           Case{"dark.ppm", "page 1: 64 x 32" + kFine},
           Case{"plain.ppm", "page 1: 64 x 32" + kFine},
           Case{"dark.pam", "page 1: 64 x 32" + kFine},
           Case{"a.pam", "page 1: 208 x 100" + kFine},
           Case{"three.pnm", "page 1: 208 x 100" + kFine + "page 2: 304 x 50" + kFine +
                                 "page 3: 64 x 32" + kFine},
       }) {
    EXPECT_EQ(PagesOf({c.image}), c.pages) << c.image;
  }
  // The pixels survive: the grey pattern of pbmmake -g is half black, the dark grey all black,
  // the ramp black up to its middle.
  ASSERT_EQ(PagesOf({"three.pnm", "plain.pbm"}).substr(0, 7), "page 1:");
  EXPECT_NEAR(BlackShare(1), 0.5 * 200 / 208, 0.01);
  EXPECT_NEAR(BlackShare(2), 0.5 * 300 / 304, 0.01);
  EXPECT_EQ(BlackShare(3), 1.0);
  EXPECT_NEAR(BlackShare(4), 0.5 * 200 / 208, 0.01);
  ASSERT_EQ(PagesOf({"ramp16.pgm"}).substr(0, 7), "page 1:");
  EXPECT_NEAR(BlackShare(1), 0.5 * 300 / 304, 0.01);
}

// Pages extract to every netpbm kind, and netpbm's own converters take each back to the PBM
// the page came from, byte for byte; a page list to standard output is a netpbm stream.
// Images with no pixels, bilevel or grey, 0 wide or 0 high, are refused in words; the rows of
// a page 0 pixels wide are never touched.
TEST_F(ToolImageInput, EmptyImagesAreRefused) {
  for (const std::string image : {"P4 0 3\n", "P5 0 3 255\n", "P5 4 0 255\n", "P6 0 2 255\n"}) {
    WriteBytes(dir.File("empty.pnm"), Bytes(image.begin(), image.end()));
    const ToolRun run = Run({"create", "--force", "out.fax", "empty.pnm"});
    EXPECT_EQ(run.status, 1) << image;
    EXPECT_EQ(run.err, "faxpage: empty.pnm: the image is empty\n") << image;
  }
}

TEST_F(ToolImageInput, PagesExtractToEveryNetpbmKind) {
  if (!HaveTools({"pbmmake", "pamtopnm", "ppmtopgm", "pamditherbw", "pnmfile"})) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  ASSERT_TRUE(Make("pbmmake -g 64 32 > a.pbm && pbmmake -b 32 8 > b.pbm"));
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm", "b.pbm"}).status, 0);
  for (const char* kind : {"pbm", "pgm", "ppm", "pam"}) {
    const std::string out = std::string("x.") + kind;
    ASSERT_EQ(Run({"extract", "f.fax", "1", "-o", out}).status, 0) << kind;
  }
  EXPECT_TRUE(Make("cmp -s x.pbm a.pbm"));
  EXPECT_TRUE(Make("pamtopnm x.pam | cmp -s - a.pbm"));
  EXPECT_TRUE(Make("ppmtopgm x.ppm | cmp -s - x.pgm"));
  EXPECT_TRUE(Make("pamditherbw -threshold x.pgm | pamtopnm | cmp -s - a.pbm"));
  const ToolRun stream = Run({"extract", "f.fax", "all", "-o", "-", "--format", "pgm"});
  ASSERT_EQ(stream.status, 0) << stream.err;
  WriteBytes(dir.File("stream.pgm"), Bytes(stream.out.begin(), stream.out.end()));
  EXPECT_TRUE(Make("pnmfile --allimages stream.pgm > kinds.txt"));
  EXPECT_EQ(PagesOf({"stream.pgm"}),
            "page 1: 64 x 32, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 32 x 8, Group 4, 204 x 196 dpi, fine\n");
}

TEST_F(ToolImageInput, PngAndTiffFromImageMagick) {
  if (!HaveTools({"convert"})) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_TRUE(Make("convert -size 100x40 gradient: grey.png"));
  ASSERT_TRUE(Make("convert -size 100x40 xc:navy -type TrueColor colour.tif"));
  ASSERT_TRUE(Make("convert -size 100x40 xc:white -monochrome -compress Group4 g4.tif"));
  ASSERT_TRUE(Make("convert -size 100x40 xc:black -compress LZW -depth 8 -type Grayscale lzw.tif"));
  const std::string kFine = ", Group 4, 204 x 196 dpi, fine\n";
  EXPECT_EQ(PagesOf({"grey.png", "colour.tif", "g4.tif", "lzw.tif"}),
            "page 1: 112 x 40" + kFine + "page 2: 112 x 40" + kFine + "page 3: 112 x 40" + kFine +
                "page 4: 112 x 40" + kFine);
  EXPECT_NEAR(BlackShare(1), 0.5 * 100 / 112, 0.05);  // the gradient, white to black
  EXPECT_EQ(BlackShare(2), 100.0 / 112);              // navy is dark
  EXPECT_EQ(BlackShare(3), 0.0);
  EXPECT_EQ(BlackShare(4), 100.0 / 112);
}

// The page size rule: scans keep their size on paper, screen images their pixels (narrowed
// to a fax line), fax images everything; --no-scale keeps every pixel.
TEST_F(ToolImageInput, ScansAreResampledToTheFaxResolution) {
  if (!HaveTools({"convert"})) GTEST_SKIP() << "ImageMagick is not installed";
  // A 300-dpi letter scan with a black bar across the top inch's second third.
  ASSERT_TRUE(
      Make("convert -size 2550x3300 xc:white -fill black -draw 'rectangle 0,100 2549,199' "
           "-density 300 -units PixelsPerInch -monochrome -compress Group4 scan.tif"));
  ASSERT_TRUE(Make("convert scan.tif -type Grayscale -depth 8 -compress None scan.png"));
  ASSERT_TRUE(Make("convert -size 3456x100 xc:white -density 72 -units PixelsPerInch wide72.png"));
  ASSERT_TRUE(Make("convert -size 800x100 xc:white -density 96 -units PixelsPerInch screen.png"));
  ASSERT_TRUE(
      Make("convert -size 1728x100 xc:white -density 204x98 -units PixelsPerInch "
           "-monochrome fax.tif"));
  ASSERT_TRUE(
      Make("convert -size 600x100 xc:white -density 150 -units PixelsPerCentimeter "
           "-monochrome metric.tif"));
  struct Case {
    const char* image;
    std::vector<std::string> options;
    const char* page;
  };
  for (const Case& c : {
           Case{"scan.tif", {}, "page 1: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n"},
           Case{"scan.png", {}, "page 1: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n"},
           Case{"scan.tif",
                {"--standard"},
                "page 1: 1728 x 1074, Group 4, 204 x 98 dpi, standard\n"},
           Case{"scan.tif", {"--no-scale"}, "page 1: 2560 x 3300, Group 4, 204 x 196 dpi, fine\n"},
           Case{"wide72.png", {}, "page 1: 1728 x 50, Group 4, 204 x 196 dpi, fine\n"},
           Case{"screen.png", {}, "page 1: 800 x 100, Group 4, 204 x 196 dpi, fine\n"},
           Case{"fax.tif", {}, "page 1: 1728 x 100, Group 4, 204 x 98 dpi, standard\n"},
           Case{"fax.tif", {"--fine"}, "page 1: 1728 x 100, Group 4, 204 x 98 dpi, standard\n"},
           // 381 dpi: 600 pixels are 1.57 inches, 321 pixels at 204 dpi.
           Case{"metric.tif", {}, "page 1: 336 x 51, Group 4, 204 x 196 dpi, fine\n"},
       }) {
    EXPECT_EQ(PagesOf({c.image}, c.options), c.page) << c.image << " " << c.options.size();
  }
  // The bar is a third of an inch: 65 rows of 2149 at 196 rows per inch, about 3 %.
  ASSERT_EQ(PagesOf({"scan.tif"}).substr(0, 7), "page 1:");
  EXPECT_NEAR(BlackShare(1), 100.0 / 3300, 0.002);
}

// A resolution no scanner or screen uses is a broken tag, not a size on paper: the image keeps
// its pixels, with a warning naming it, where 9999 dpi used to shrink a page to 32 x 22.
TEST_F(ToolImageInput, ImplausibleResolutionsAreIgnoredWithAWarning) {
  if (!HaveTools({"convert"})) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_TRUE(
      Make("convert -size 1728x2200 xc:white -density 9999 -units PixelsPerInch "
           "-monochrome huge.tif"));
  ASSERT_TRUE(Make("convert -size 800x100 xc:white -density 20 -units PixelsPerInch tiny.png"));
  ASSERT_TRUE(
      Make("convert -size 800x100 xc:white -density 2400 -units PixelsPerInch -monochrome "
           "top.tif"));
  struct Case {
    const char* image;
    const char* page;
    const char* warning;  // empty when none is due
  };
  for (const Case& c : {
           Case{"huge.tif", "page 1: 1728 x 2200, Group 4, 204 x 196 dpi, fine\n",
                "faxpage: warning: huge.tif: the image records 9999 x 9999 dpi, which no "
                "scanner or screen uses (50 to 2400): it is taken at its pixels\n"},
           Case{"tiny.png", "page 1: 800 x 100, Group 4, 204 x 196 dpi, fine\n",
                "faxpage: warning: tiny.png: the image records 20 x 20 dpi"},
           // 2400 dpi is a scanner's: 800 pixels are a third of an inch, 68 at 204 dpi, recorded
           // as 80 (widths go in steps of 16).
           Case{"top.tif", "page 1: 80 x 8, Group 4, 204 x 196 dpi, fine\n", ""},
       }) {
    const ToolRun create = Run({"create", "--force", "out.fax", c.image});
    ASSERT_EQ(create.status, 0) << create.err;
    if (c.warning[0] == 0) {
      EXPECT_EQ(create.err, "") << c.image;
    } else {
      EXPECT_EQ(create.err.rfind(c.warning, 0), 0U) << create.err;
    }
    const std::string info = Run({"info", "out.fax"}).out;
    EXPECT_EQ(info.substr(0, info.rfind("out.fax: ")), c.page) << c.image;
  }
}

TEST_F(ToolImageInput, PdfPagesAreRenderedAtTheFaxResolution) {
  if (!HaveTools({"gs"})) GTEST_SKIP() << "ghostscript is not installed";
  // Two letter pages: text, then a black square of 4 x 4 inches.
  ASSERT_TRUE(
      Make("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=612 "
           "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sOutputFile=two.pdf -c '/Helvetica findfont 48 "
           "scalefont setfont 72 700 moveto (Page one) show showpage 144 144 288 288 rectfill "
           "showpage'"));
  // Letter is 1734 pixels across at 204 dpi: rendered a little smaller to fit 1728.
  EXPECT_EQ(PagesOf({"two.pdf"}),
            "page 1: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n");
  const double square = 16.0 / (8.5 * 11);
  EXPECT_NEAR(BlackShare(2), square, 0.005);
  EXPECT_GT(BlackShare(1), 0.001);
  EXPECT_LT(BlackShare(1), 0.05);
  EXPECT_EQ(PagesOf({"two.pdf"}, {"--standard"}),
            "page 1: 1728 x 1074, Group 4, 204 x 98 dpi, standard\n"
            "page 2: 1728 x 1074, Group 4, 204 x 98 dpi, standard\n");
  EXPECT_NEAR(BlackShare(2), square, 0.005);
}

// PostScript goes through ghostscript, which renders it at the fax resolution and, in its SAFER
// mode, lets a document open no other file.
TEST_F(ToolImageInput, PostScriptPagesAreRenderedByGhostscript) {
  if (!HaveTools({"gs"})) GTEST_SKIP() << "ghostscript is not installed";
  const std::string document =
      "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
      "/Helvetica findfont 48 scalefont setfont 72 700 moveto (Page one) show showpage\n"
      "144 144 288 288 rectfill showpage\n";
  WriteBytes(dir.File("two.ps"), Bytes(document.begin(), document.end()));
  EXPECT_EQ(PagesOf({"two.ps"}),
            "page 1: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 1728 x 2149, Group 4, 204 x 196 dpi, fine\n");
  EXPECT_NEAR(BlackShare(2), 16.0 / (8.5 * 11), 0.005);
  EXPECT_EQ(PagesOf({"two.ps"}, {"--standard"}),
            "page 1: 1728 x 1074, Group 4, 204 x 98 dpi, standard\n"
            "page 2: 1728 x 1074, Group 4, 204 x 98 dpi, standard\n");

  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  for (const Case& c : {
           Case{"undefined.ps", "%!PS\nfoo\n",
                "faxpage: undefined.ps: ghostscript could not render the PostScript: Error: "
                "/undefined in foo\n"},
           Case{"reads-a-file.ps", "%!PS\n(/etc/hostname) (r) file\n",
                "faxpage: reads-a-file.ps: ghostscript could not render the PostScript: Error: "
                "/invalidfileaccess in --file--\n"},
       }) {
    WriteBytes(dir.File(c.name), Bytes(c.text.begin(), c.text.end()));
    const ToolRun run = Run({"create", "failed.fax", c.name});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.message) << c.name;
  }
}

// Pages 0 pixels wide or 0 rows high (a header may record either) extract to PBM and the
// other netpbm kinds without touching pixels that are not there; to TIFF and PNG, which
// cannot hold them, not at all, saying so.
TEST_F(ToolImageInput, EmptyPagesExtract) {
  PageRecipe narrow;
  narrow.width = 0;
  narrow.height = 16;
  narrow.data = Bytes{0x00, 0x10, 0x01};  // EOFB
  PageRecipe flat;
  flat.width = 32;
  flat.height = 0;
  flat.data = narrow.data;
  WriteBytes(dir.File("empty.fax"), BuildFaxFile({narrow, flat}));
  // Pages without pixels over nothing but an end of block are empty pages, not damaged ones.
  const ToolRun check = Run({"check", "empty.fax"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  struct Case {
    const char* page;
    const char* out;
    int status;
  };
  for (const Case& c :
       {Case{"1", "narrow.pbm", 0}, Case{"1", "narrow.pam", 0}, Case{"1", "narrow.tif", 1},
        Case{"1", "narrow.png", 1}, Case{"2", "flat.pbm", 0}, Case{"2", "flat.pgm", 0},
        Case{"2", "flat.tif", 1}, Case{"2", "flat.png", 1}}) {
    const ToolRun run = Run({"extract", "empty.fax", c.page, "-o", c.out});
    EXPECT_EQ(run.status, c.status) << c.out << ": " << run.err;
    if (c.status == 1) {
      EXPECT_NE(run.err.find(c.out), std::string::npos) << run.err;
    }
  }
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  ASSERT_TRUE(faxpage::io::ReadImageFile(dir.File("narrow.pbm"), &pages, &error)) << error;
  EXPECT_EQ(pages[0].width, 0);
  EXPECT_EQ(pages[0].height, 16);
}

// A little-endian TIFF of one 65520 x 65535 Group 4 page in 65,535 strips of a row each,
// every one of them at offset 0 and holding no bytes.
Bytes EmptyStripTiff() {
  constexpr std::uint32_t kStrips = 65535;
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](std::uint32_t v) {
    file.push_back(static_cast<std::uint8_t>(v));
    file.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  constexpr std::uint32_t kEntries = 8;
  constexpr std::uint32_t kOffsets = 8 + 2 + kEntries * 12 + 4;
  constexpr std::uint32_t kCounts = kOffsets + kStrips * 4;
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                   std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  constexpr std::uint32_t kShort = 3, kLong = 4;
  put16(kEntries);
  entry(256, kLong, 1, 65520);           // ImageWidth
  entry(257, kLong, 1, 65535);           // ImageLength
  entry(258, kShort, 1, 1);              // BitsPerSample
  entry(259, kShort, 1, 4);              // Compression: Group 4
  entry(262, kShort, 1, 0);              // Photometric: min-is-white
  entry(273, kLong, kStrips, kOffsets);  // StripOffsets
  entry(278, kLong, 1, 1);               // RowsPerStrip
  entry(279, kLong, kStrips, kCounts);   // StripByteCounts
  put32(0);
  file.resize(kCounts + kStrips * 4, 0);  // every offset and every count 0
  return file;
}

// A PNG of 65535 x 65535 8-bit grey pixels (4 GiB) with no image data: the signature, a valid
// IHDR chunk, an IDAT of two bytes and IEND.
Bytes HugePng() {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& body) {
    for (int shift = 24; shift >= 0; shift -= 8)
      file.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    file.insert(file.end(), typed.begin(), typed.end());
    const auto crc =
        static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
      file.push_back(static_cast<std::uint8_t>(crc >> shift));
  };
  chunk("IHDR", {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 8, 0, 0, 0, 0});
  chunk("IDAT", {0x78, 0x9C});  // a zlib header, and nothing it would inflate
  chunk("IEND", {});
  return file;
}

// Images whose headers claim far more pixels than the file holds fail at once, naming the
// file, within an address space a 4 GB allocation could not fit in.
TEST_F(ToolImageInput, HostileImagesFailFastNamingTheFile) {
  const std::string kHuge = "P4\n65520 65535\n";  // 16 bytes claiming 512 MiB
  WriteBytes(dir.File("huge.pbm"), Bytes(kHuge.begin(), kHuge.end()));
  const std::string kShort = "P5\n3000 3000\n255\n" + std::string(1000, '\x80');
  WriteBytes(dir.File("short.pgm"), Bytes(kShort.begin(), kShort.end()));
  const std::string kWrongSize = "P4\n64 64\n" + std::string(100, '\xFF');
  WriteBytes(dir.File("wrong.pbm"), Bytes(kWrongSize.begin(), kWrongSize.end()));
  WriteBytes(dir.File("empty-strips.tif"), EmptyStripTiff());
  WriteBytes(dir.File("huge.png"), HugePng());
  // The sanitizers reserve terabytes of address space for their shadow memory, so a limit
  // would stop the tool before it starts; there the cases run without one.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::uint64_t kAddressSpace = 0;
#else
  constexpr std::uint64_t kAddressSpace = 300'000'000;
#endif
  struct Case {
    const char* image;
    const char* message;
  };
  for (const Case& c : {
           Case{"huge.pbm", "faxpage: huge.pbm: PBM data ends before the last row\n"},
           Case{"short.pgm", "faxpage: short.pgm: PGM data ends before the last row\n"},
           Case{"wrong.pbm", "faxpage: wrong.pbm: PBM data ends before the last row\n"},
           Case{"huge.png",
                "faxpage: huge.png: PNG data ends before the last row (the file is too short for "
                "65535 x 65535 pixels)\n"},
           Case{"empty-strips.tif",
                "faxpage: empty-strips.tif: page 1: the page's image data ends before the last row "
                "(0 bytes for 65520 x 65535 pixels)\n"},
       }) {
    for (const char* mode : {"--g4", "--no-scale"}) {
      const ToolRun run = Run({"create", "out.fax", c.image, mode}, kAddressSpace);
      EXPECT_EQ(run.status, 1) << c.image;
      EXPECT_EQ(run.err, c.message) << c.image;
    }
  }
  EXPECT_EQ(FolderEntries(dir.path().string()),
            (std::vector<std::string>{"empty-strips.tif", "huge.pbm", "huge.png", "short.pgm",
                                      "wrong.pbm"}));
}

// A real page of the largest size (65520 x 65535 at the fax resolution, 8 KiB of Group 4
// data) needs a 512 MiB bitmap: within 300 MB of address space that fails, naming the file.
TEST_F(ToolImageInput, NotEnoughMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit stops a sanitized program before it starts";
#else
  // Every row is the same white row.
  const std::vector<std::uint8_t> white(65520 / 8, 0);
  const faxpage::io::BitView page{white.data(), 65520, 65535, 0, {204, 196}};
  faxtest::TiffPageWriter tiff;
  std::string error;
  ASSERT_TRUE(tiff.Open(dir.File("big.tif"), &error) && tiff.AddPage(page, 1, 1, &error) &&
              tiff.Close(&error))
      << error;
  const ToolRun run = Run({"create", "out.fax", "big.tif"}, 300'000'000);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "faxpage: big.tif: page 1: not enough memory\n");
#endif
}

}  // namespace
}  // namespace faxtest
