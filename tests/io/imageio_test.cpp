// The tool's image I/O against the real libraries: what we write, libpng and libtiff read
// back pixel for pixel (tags included); what they write, we read.
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>

#include "faxpage-io/bilevel.h"
#include "faxpage-io/fax_page.h"
#include "faxpage-io/netpbm.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/read_image.h"
#include "faxpage-io/resample.h"
#include "faxpage-io/tiff_io.h"
#include "support/fax_file_builder.h"
#include "support/tiff_pages.h"

namespace faxtest {
namespace {

using faxpage::io::BitImage;
using faxpage::io::GrayImage;

// A 1-bit test pattern whose width is not a multiple of 8: diagonal strokes and a frame.
BitImage Pattern(int width, int height, faxpage::io::Resolution resolution = {204, 196}) {
  // Pixels are only ever switched to black below, so the image has to start out white.
  BitImage image = BitImage::White(width, height);
  image.resolution = resolution;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The strokes are two pixels wide and move two pixels left with each row: row 0 is black at
      // x = 0, 1, 7, 8 and row 1 at x = 5, 6, 12, 13 besides its edges. The frame has a left, a
      // right and a bottom side; its right side puts a black pixel in the last, partly filled
      // byte, where a mistake about the width would show.
      if ((x + 2 * y) % 7 < 2 || x == 0 || y == height - 1 || x == width - 1) {
        // The leftmost pixel of a byte is its highest bit: x = 10 is bit 0x20 of byte 1.
        image.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return image;
}

// Black where the greyscale image is 0, white where 255; fails on anything else.
BitImage FromGray(const GrayImage& gray) {
  BitImage image = BitImage::White(gray.width, gray.height);
  image.resolution = gray.resolution;
  for (int y = 0; y < gray.height; ++y) {
    for (int x = 0; x < gray.width; ++x) {
      // The check cannot be an ASSERT, which returns without a value and so needs a void function.
      // After a failure the loop goes on, and a shade other than 0 is left white.
      EXPECT_TRUE(gray.Row(y)[x] == 0 || gray.Row(y)[x] == 255);
      if (gray.Row(y)[x] == 0) image.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return image;
}

// The sizes are compared first because the loops use a's size to index both images. A failed
// ASSERT leaves this helper at the first differing pixel, but the test that called it carries on.
void ExpectSamePixels(const BitImage& a, const BitImage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      ASSERT_EQ(a.View().Pixel(x, y), b.View().Pixel(x, y)) << x << "," << y;
    }
  }
}

// A failed read is recorded without ending the test, and the pages read so far, perhaps none, are
// returned. Callers therefore check the number of pages before they index the result.
std::vector<GrayImage> ReadAll(const std::string& path) {
  std::vector<GrayImage> pages;
  std::string error;
  EXPECT_TRUE(faxpage::io::ReadImageFile(path, &pages, &error)) << error;
  return pages;
}

// The bytes of a string literal, NULs included.
template <std::size_t N>
std::string Text(const char (&text)[N]) {
  // N counts the NUL that ends the literal, hence the - 1. Building the string from a plain
  // pointer would stop at the first NUL: the pixels 00 7F FF of the raw PGM case would all be
  // lost.
  return std::string(text, N - 1);
}

// What reading a file made of text gives: every page, or the error.
struct ReadResult {
  bool ok = false;
  std::vector<GrayImage> pages;
  std::string error;
};

// The text goes through a real file whose name has no extension, so the name gives no hint of the
// format. Nothing is asserted here, which lets the same helper serve texts that must be read and
// texts that must be refused.
ReadResult ReadText(const std::string& text) {
  TempDir dir;
  WriteBytes(dir.File("image"), Bytes(text.begin(), text.end()));
  ReadResult result;
  result.ok = faxpage::io::ReadImageFile(dir.File("image"), &result.pages, &result.error);
  return result;
}

// Every netpbm kind, plain and raw, with comments, maxvals, alpha and several images in one
// stream, read as grey: each case's pages as rows of grey values.
TEST(ImageIo, NetpbmFamilyDecodes) {
  using Rows = std::vector<std::vector<int>>;
  // The grey values are listed by page, then row, then column. The flag bilevel is compared with
  // the first page alone, so the PBM followed by a PGM has it true.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Rows> pages;
    bool bilevel;
  };
  // Samples of 16 bits have their high byte first: FF FF is 65535 and becomes 255, while 80 00 is
  // 32768, and 32768 * 255 / 65535 = 127.502 rounds to 128.
  const std::string raw16 = Text("P5 2 1 65535\n\xFF\xFF\x80\x00");
  // In a PBM a 1 is black: the bytes C0 40 give black at x = 0, 1 and 9, and the last six bits are
  // padding. In a black and white PAM, 0 is black instead. Samples are scaled to 0..255 and
  // rounded, so 2 of maxval 4 is 127.5 and becomes 128. Colours are weighted by luminance: red is
  // 0.299 * 255, about 76, and blue 0.114 * 255, about 29. In the alpha case both pixels are
  // black, but the first has alpha 0 and shows the white behind it.
  const Case cases[] = {
      {"raw PBM, comment, 10 wide",
       Text("P4\n# made by hand\n10 2\n\xC0\x40\x00\xC0"),
       {{{0, 0, 255, 255, 255, 255, 255, 255, 255, 0},
         {255, 255, 255, 255, 255, 255, 255, 255, 0, 0}}},
       true},
      {"plain PBM, digits run together",
       "P1 10 2\n1100000001\n0 0 0 0 0 0 0 0 1 1\n",
       {{{0, 0, 255, 255, 255, 255, 255, 255, 255, 0},
         {255, 255, 255, 255, 255, 255, 255, 255, 0, 0}}},
       true},
      {"plain PGM, maxval 4", "P2 3 1 4\n0 2 4\n", {{{0, 128, 255}}}, false},
      {"raw PGM, maxval 255", Text("P5 3 1 255\n\x00\x7F\xFF"), {{{0, 127, 255}}}, false},
      {"raw PGM, 16 bits", raw16, {{{255, 128}}}, false},
      {"raw PGM, maxval 1 is black and white", Text("P5 2 1 1\n\x00\x01"), {{{0, 255}}}, true},
      {"plain PPM: red, white", "P3 2 1 255\n255 0 0  255 255 255\n", {{{76, 255}}}, false},
      {"raw PPM", Text("P6 1 1 255\n\x00\x00\xFF"), {{{29}}}, false},
      {"PAM black and white (0 is black)",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"),
       {{{0, 255}}},
       true},
      {"PAM grey and alpha over white",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\n# x\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
            "\x00\x00\x00\xFF"),
       {{{255, 0}}},
       false},
      {"two images, PBM then PGM",
       Text("P4 8 1\n\x81P2 1 1 9\n9\n\n"),
       {{{0, 255, 255, 255, 255, 255, 255, 0}}, {{255}}},
       true},
  };
  for (const Case& c : cases) {
    const ReadResult result = ReadText(c.text);
    // These two checks end the test when they fail, since the lines after them index the pages.
    ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
    ASSERT_EQ(result.pages.size(), c.pages.size()) << c.name;
    EXPECT_EQ(result.pages[0].bilevelSource, c.bilevel) << c.name;
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      const GrayImage& page = result.pages[p];
      ASSERT_EQ(page.height, static_cast<int>(c.pages[p].size())) << c.name;
      ASSERT_EQ(page.width, static_cast<int>(c.pages[p][0].size())) << c.name;
      // Netpbm headers have no field for a resolution, so it must be reported as unknown and not
      // filled in with a default.
      EXPECT_FALSE(page.resolution.known());
      for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
          EXPECT_EQ(page.Row(y)[x], c.pages[p][y][x]) << c.name << " page " << p << " " << x;
        }
      }
    }
  }
}

// The exact message is compared, not just the refusal, so a text refused for another reason than
// the intended one fails here too. Damage in a later image fails the whole read, and the message
// then names that image by its number, counted from 1.
TEST(ImageIo, DamagedNetpbmIsRefused) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The first text needs two rows of 2 bytes, 4 in all, and has 3. Sizes up to 65535 pass the
  // header check, so the huge P4 and P6 images must fail for their missing data, whereas a width
  // of 70000, an absent height, a maxval of 0 and an absent MAXVAL already fail in the header. In
  // the last text the second image needs 2 bytes and has 1.
  for (const Case& c : {
           Case{"P4\n16 2\n\xFF\xFF\xFF", "PBM data ends before the last row"},
           // The header claims 512 MiB of pixels; the file holds none.
           Case{"P4\n65520 65535\n", "PBM data ends before the last row"},
           Case{"P4\n70000 1\n", "PBM header is damaged or the image is larger than 65535 x 65535"},
           Case{"P4\n16\n", "PBM header is damaged or the image is larger than 65535 x 65535"},
           Case{"P1 3 1\n1 0", "PBM data ends before the last row"},
           Case{"P1 3 1\n1 0 7", "PBM data is damaged"},
           Case{"P5 3 1 255\n", "PGM data ends before the last row"},
           Case{"P5 3 1 0\n", "PGM header is damaged or the image is larger than 65535 x 65535"},
           Case{"P6 65535 65535 65535\n", "PPM data ends before the last row"},
           Case{"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n",
                "PAM header is damaged or the image is larger than 65535 x 65535"},
           Case{"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 9\nMAXVAL 255\nTUPLTYPE X\nENDHDR\n",
                "PAM images of depth 9 (X) are not images the tool can read"},
           Case{"P4 8 1\n\x81 junk", "image 2: not a netpbm image"},
           Case{"P4 8 1\n\x81P4 8 2\n\x81", "image 2: PBM data ends before the last row"},
       }) {
    const ReadResult result = ReadText(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error, c.error) << c.text;
  }
}

TEST(ImageIo, BilevelImagesRoundTripThroughEveryFormat) {
  TempDir dir;
  // A row of 61 pixels takes 8 bytes and leaves 3 bits unused, so a format that mishandles the end
  // of a row is noticed.
  const BitImage image = Pattern(61, 23);
  std::string error;
  ASSERT_TRUE(faxpage::io::WritePbm(dir.File("a.pbm"), image.View(), &error)) << error;
  ASSERT_TRUE(faxpage::io::WritePng(dir.File("a.png"), image.View(), &error)) << error;
  {
    // The writer lives in its own block, so it is closed and gone before the file is read back.
    // The && chain stops at the first failing step and keeps that step's error for the message.
    faxtest::TiffPageWriter tiff;
    ASSERT_TRUE(tiff.Open(dir.File("a.tif"), &error) && tiff.AddPage(image.View(), 1, 1, &error) &&
                tiff.Close(&error))
        << error;
  }
  for (const auto& [name, kind] : {std::pair{"a.pgm", faxpage::io::NetpbmKind::kPgm},
                                   std::pair{"a.ppm", faxpage::io::NetpbmKind::kPpm},
                                   std::pair{"a.pam", faxpage::io::NetpbmKind::kPam}}) {
    ASSERT_TRUE(faxpage::io::WriteNetpbm(dir.File(name), image.View(), kind, &error)) << error;
  }
  // One loop reads back what four different writers made, and each result must equal the same
  // source image, so the formats are held to each other as well.
  for (const char* name : {"a.pbm", "a.png", "a.tif", "a.pam", "a.pgm", "a.ppm"}) {
    const auto pages = ReadAll(dir.File(name));
    ASSERT_EQ(pages.size(), 1u) << name;
    // Grey and colour netpbm images of black and white are still grey to a reader.
    const bool grey = std::string(name) == "a.pgm" || std::string(name) == "a.ppm";
    EXPECT_EQ(pages[0].bilevelSource, !grey) << name;
    ExpectSamePixels(FromGray(pages[0]), image);
  }
  // PNG records pixels per metre as a whole number, and 196 dpi is about 7716.5 of them, so this
  // value has to survive a change of unit and its rounding.
  EXPECT_EQ(ReadAll(dir.File("a.png"))[0].resolution.y, 196);
  EXPECT_EQ(ReadAll(dir.File("a.tif"))[0].resolution.x, 204);
}

TEST(ImageIo, MultiPageTiffIsGroup4WithPageNumbers) {
  TempDir dir;
  // The two pages differ in width, height and vertical resolution, so pages swapped or tags
  // carried over from one to the next cannot go unnoticed.
  const BitImage first = Pattern(64, 30, {204, 98});
  const BitImage second = Pattern(40, 50, {204, 196});
  std::string error;
  {
    faxtest::TiffPageWriter tiff;
    ASSERT_TRUE(tiff.Open(dir.File("pages.tif"), &error));
    ASSERT_TRUE(tiff.AddPage(first.View(), 1, 2, &error)) << error;
    ASSERT_TRUE(tiff.AddPage(second.View(), 2, 2, &error)) << error;
    ASSERT_TRUE(tiff.Close(&error)) << error;
  }
  // The tags are read with libtiff itself, so a mistake shared by the tool's own reader and writer
  // would not hide here.
  TIFF* tiff = TIFFOpen(dir.File("pages.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  for (int page = 0; page < 2; ++page) {
    // The page number and total start at 9, which is wrong for both pages, so a value that was not
    // filled in cannot pass.
    std::uint16_t compression = 0, number = 9, total = 9;
    ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression), 1);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &total), 1);
    // AddPage was given the numbers 1 and 2, but the tag counts from 0: page 1 of 2 is stored as 0
    // of 2.
    EXPECT_EQ(number, page);
    EXPECT_EQ(total, 2);
    // This call also moves to the next page, so it must come after the tags of the current one are
    // read. It returns 1 after the first page and 0 after the second, which shows that the file
    // holds exactly two.
    EXPECT_EQ(TIFFReadDirectory(tiff), page == 0 ? 1 : 0);
  }
  TIFFClose(tiff);

  const auto pages = ReadAll(dir.File("pages.tif"));
  ASSERT_EQ(pages.size(), 2u);
  ExpectSamePixels(FromGray(pages[0]), first);
  ExpectSamePixels(FromGray(pages[1]), second);
  EXPECT_EQ(pages[0].resolution.y, 98);
  EXPECT_EQ(pages[1].resolution.y, 196);
}

// An RGBA PNG written by libpng itself: colour becomes luminance, transparency white.
TEST(ImageIo, ColourPngWithAlphaBecomesGreyOverWhite) {
  TempDir dir;
  png_image png{};
  // The simplified libpng interface needs the structure zeroed and its version set before the
  // first call.
  png.version = PNG_IMAGE_VERSION;
  png.width = 3;
  png.height = 1;
  png.format = PNG_FORMAT_RGBA;
  // The pixels are opaque red, fully transparent black and opaque black. The last two have the
  // same colour, so only the alpha can tell them apart; a reader that dropped it would make both
  // black.
  const std::uint8_t pixels[] = {255, 0, 0, 255, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 255};
  // A row stride of 0 tells libpng that the rows are packed without gaps, and a result of 0 means
  // failure.
  ASSERT_NE(png_image_write_to_file(&png, dir.File("c.png").c_str(), 0, pixels, 0, nullptr), 0);
  const auto pages = ReadAll(dir.File("c.png"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(pages[0].bilevelSource);
  // Red is a mid grey (its luminance is weighted in linear light, then encoded again).
  EXPECT_GT(pages[0].Row(0)[0], 40);
  // The range is deliberately loose: weighting in linear light gives about 127, and weighting the
  // stored values directly, as the netpbm cases do, gives 76. Both lie within it, while black and
  // white do not.
  EXPECT_LT(pages[0].Row(0)[0], 160);
  EXPECT_EQ(pages[0].Row(0)[1], 255);  // transparent: the white page shows
  EXPECT_EQ(pages[0].Row(0)[2], 0);
}

// The page size rule, case by case: what each layout becomes with each option.
TEST(ImageIo, PageSizeFollowsTheRecordedResolution) {
  // A layout is the width, the height, the recorded resolution and whether the source is black and
  // white. The expected page ends with whether its pixels have to be resampled.
  struct Case {
    const char* name;
    faxpage::io::PageLayout layout;
    faxpage::io::FaxPageOptions options;
    faxpage::io::FaxGeometry page;
  };
  // Without fine, a page that is resampled gets 98 rows to the inch instead of 196.
  faxpage::io::FaxPageOptions standard;
  standard.fine = false;
  // Without scale, the pixel counts stay as they are, even 4000 across, and only the resolution is
  // set to a fax one.
  faxpage::io::FaxPageOptions keep;
  keep.scale = false;
  // The 300-dpi letter would be 2550 * 204 / 300 = 1734 wide, over the 1728 of a fax line. Both
  // sides shrink by 1728 / 1734, so its height of 3300 * 196 / 300 = 2156 becomes 2148.5, rounded
  // to 2149. At 150 dpi, 100 rows become 130.7, rounded to 131. At 72 dpi the pixels are kept
  // unless they are too wide: 3456 is halved to 1728, and 100 rows to 50. With no resolution, 2000
  // x 1001 shrinks by 0.864 to 1728 x 865, and asking for standard does not halve the rows.
  const Case cases[] = {
      {"fax fine", {1728, 2200, {204, 196}, true}, {}, {1728, 2200, {204, 196}, false}},
      {"fax 200 x 100 is standard",
       {1728, 1100, {200, 100}, true},
       {},
       {1728, 1100, {204, 98}, false}},
      {"fax standard kept with --fine",
       {1728, 1100, {204, 98}, true},
       {},
       {1728, 1100, {204, 98}, false}},
      {"300-dpi letter", {2550, 3300, {300, 300}, true}, {}, {1728, 2149, {204, 196}, true}},
      {"300-dpi letter, standard",
       {2550, 3300, {300, 300}, true},
       standard,
       {1728, 1074, {204, 98}, true}},
      {"150 dpi", {600, 100, {150, 150}, false}, {}, {816, 131, {204, 196}, true}},
      {"100 dpi across only", {100, 100, {100, 50}, false}, {}, {204, 392, {204, 196}, true}},
      {"72 dpi keeps pixels", {800, 100, {72, 72}, false}, {}, {800, 100, {204, 196}, false}},
      {"72 dpi, too wide", {3456, 100, {72, 72}, false}, {}, {1728, 50, {204, 196}, true}},
      {"none, too wide", {2000, 1001, {}, true}, standard, {1728, 865, {204, 98}, true}},
      {"--no-scale", {2550, 3300, {300, 300}, true}, keep, {2550, 3300, {204, 196}, false}},
      {"--no-scale, wide pixels", {200, 100, {200, 100}, true}, keep, {200, 100, {204, 98}, false}},
      {"--no-scale, none", {4000, 10, {}, true}, keep, {4000, 10, {204, 196}, false}},
      {"empty", {0, 0, {300, 300}, true}, {}, {0, 0, {204, 196}, false}},
      // Resolutions no scanner or screen uses are no resolution at all.
      {"9999 dpi", {1728, 2200, {9999, 9999}, true}, {}, {1728, 2200, {204, 196}, false}},
      {"30 dpi, too wide", {3456, 100, {30, 30}, false}, {}, {1728, 50, {204, 196}, true}},
      {"2400 dpi", {2400, 240, {2400, 2400}, true}, {}, {204, 20, {204, 196}, true}},
  };
  for (const Case& c : cases) {
    const faxpage::io::FaxGeometry got = faxpage::io::FaxGeometryOf(c.layout, c.options);
    EXPECT_EQ(got.width, c.page.width) << c.name;
    EXPECT_EQ(got.height, c.page.height) << c.name;
    EXPECT_EQ(got.resolution, c.page.resolution) << c.name;
    EXPECT_EQ(got.resampled, c.page.resampled) << c.name;
  }
}

// An image in memory (FaxPageOf, the Python package's way) becomes the page the same image
// read from its file becomes (NextFaxPage, the tool's way): same size, resolution and bits;
// and both refuse the same images with the same words.
TEST(ImageIo, AnImageInMemoryBecomesThePageItsFileBecomes) {
  TempDir dir;
  // The ramp is wider than 1728 and has no resolution set, so its cases take the path that narrows
  // a page to the fax width.
  GrayImage ramp;
  ramp.width = 2000;
  ramp.height = 61;
  ramp.pixels.resize(static_cast<std::size_t>(ramp.width) * ramp.height);
  for (int y = 0; y < ramp.height; ++y) {
    // The values run through all 256 greys and shift by one with each row, so thresholding and
    // dithering both meet middle shades, and an image displaced by a row or column would differ.
    for (int x = 0; x < ramp.width; ++x) ramp.Row(y)[x] = static_cast<std::uint8_t>((x + y) % 256);
  }
  faxpage::io::FaxPageOptions dither;
  dither.binarize = faxpage::io::Binarize::kDiffuse;
  dither.fine = false;
  faxpage::io::FaxPageOptions keep;
  keep.scale = false;
  // Grey cases leave bits empty and use the ramp instead.
  struct Case {
    const char* name;
    bool bilevel;
    BitImage bits;
    faxpage::io::FaxPageOptions options;
  };
  // At 300 dpi, 610 x 300 pixels come to 414.8 x 196, so this case goes through the resampler for
  // 1-bit input. The second has a fax resolution already, and the third turns scaling off.
  const Case cases[] = {
      {"300-dpi scan, resampled", true, Pattern(610, 300, {300, 300}), {}},
      {"fax resolution, kept", true, Pattern(61, 23, {204, 98}), {}},
      {"--no-scale", true, Pattern(610, 300, {300, 300}), keep},
      {"grey without resolution, narrowed", false, {}, {}},
      {"grey, dithered to standard", false, {}, dither},
  };
  for (const Case& c : cases) {
    faxpage::io::ImageRows image;
    const std::string path = dir.File("image.png");
    std::string error;
    if (c.bilevel) {
      ASSERT_TRUE(faxpage::io::WritePng(path, c.bits.View(), &error)) << error;
      // The fields are the first row's address, width, height, bytes per row, whether it is 1-bit,
      // and resolution. The stride comes from the image itself, since its rows may be longer than
      // the width needs.
      image = {c.bits.rows.data(),
               c.bits.width,
               c.bits.height,
               static_cast<std::size_t>(c.bits.stride),
               true,
               c.bits.resolution};
    } else {
      ASSERT_TRUE(faxpage::io::WriteGrayPng(path, ramp, &error)) << error;
      image = {
          ramp.pixels.data(), ramp.width, ramp.height, static_cast<std::size_t>(ramp.width), false,
          ramp.resolution};
    }
    const faxpage::Bitmap inMemory = faxpage::io::FaxPageOf(image, c.options, &error);
    // A page 0 pixels wide is how FaxPageOf reports a failure, with the reason in error.
    ASSERT_GT(inMemory.width, 0) << c.name << ": " << error;
    const auto reader =
        faxpage::io::OpenImage(path, faxpage::io::RenderOptionsFor(c.options), &error);
    ASSERT_NE(reader, nullptr) << error;
    faxpage::io::FaxPageRead read;
    // The first call must deliver a page, and it gets the same options as the call in memory, so
    // any difference below comes from the path taken and not from the settings.
    ASSERT_EQ(faxpage::io::NextFaxPage(*reader, c.options, {}, false, &read, &error),
              faxpage::io::ReadStep::kPage)
        << c.name << ": " << error;
    EXPECT_EQ(read.bitmap.width, inMemory.width) << c.name;
    // Rows leave room to widen the page in place to the width a page records.
    EXPECT_GE(read.bitmap.stride * 8, static_cast<std::size_t>((read.bitmap.width + 15) / 16 * 16))
        << c.name;
    EXPECT_EQ(read.bitmap.height, inMemory.height) << c.name;
    EXPECT_EQ(read.bitmap.xDpi, inMemory.xDpi) << c.name;
    EXPECT_EQ(read.bitmap.yDpi, inMemory.yDpi) << c.name;
    // The next check compares the buffers byte for byte, padding included, which makes sense only
    // when the rows of both are equally long.
    EXPECT_EQ(read.bitmap.stride, inMemory.stride) << c.name;
    EXPECT_TRUE(read.bitmap.bits == inMemory.bits) << c.name;
  }

  // The widest image below has 65521 pixels in a row, which is 8191 bytes, so the array covers it.
  // Its stride can be 0 because a single row has no next one to step to. It uses keep because
  // scaling would first bring the width down to 1728, and the limit of 65520 would not be met.
  const std::uint8_t row[8192] = {};
  const struct {
    faxpage::io::ImageRows image;
    faxpage::io::FaxPageOptions options;
    const char* error;
  } refused[] = {
      {{row, 0, 5, 1, true, {}}, {}, "the image is empty"},
      {{row, 16, 0, 2, true, {}}, {}, "the image is empty"},
      {{row, 65521, 1, 0, true, {}},
       keep,
       "the image is 65521 x 1 pixels; a fax page holds at most 65520 x 65535"},
  };
  for (const auto& r : refused) {
    std::string error;
    const faxpage::Bitmap page = faxpage::io::FaxPageOf(r.image, r.options, &error);
    EXPECT_EQ(page.width, 0);
    EXPECT_EQ(error, r.error);
  }
}

// A page built in the buffer of an earlier one (all black here) shows only its own pixels:
// rows handed over one by one (1-bit and grey), stored at once by the reader, or never
// delivered, with the bits past the width white; a grey image 0 pixels wide (in no buffer)
// touches no row.
TEST(ImageIo, PageBuiltInAReusedBufferShowsOnlyItsPixels) {
  struct Case {
    const char* name;
    int width;
    bool bilevel;
    bool stored;    // the reader stores the rows at RowStorage
    int delivered;  // rows handed over
  };
  constexpr int kHeight = 3;
  // Widths 21 and 45 each leave 3 padding bits in the last byte, while 32 leaves none, so that
  // case is about the two missing rows alone.
  for (const Case& c : {Case{"1-bit rows", 21, true, false, kHeight},
                        Case{"1-bit rows stored at once", 45, true, true, kHeight},
                        Case{"grey rows", 21, false, false, kHeight},
                        Case{"rows not delivered", 32, true, false, 1},
                        Case{"grey, 0 pixels wide", 0, false, false, kHeight}}) {
    SCOPED_TRACE(c.name);
    // The old buffer of 1000 bytes is larger than any page here and wholly black, so a pixel or
    // padding bit that the maker forgets to write shows up as black. The case 0 pixels wide gets
    // an empty buffer instead.
    faxpage::io::FaxPageMaker maker({}, std::vector<std::uint8_t>(c.width > 0 ? 1000 : 0, 0xFF));
    const faxpage::io::PageLayout layout{c.width, kHeight, {204, 196}, c.bilevel};
    std::string error;
    ASSERT_TRUE(maker.Begin(layout, &error)) << error;
    // Pixel x of row y is black where x == y: the 1-bit row's padding bits are black too.
    const std::size_t rowBytes = (static_cast<std::size_t>(c.width) + 7) / 8;
    // For width 21 and y = 1 the row is 40 00 07: the pixel at x = 1, and 0xFF >> 5 for the
    // padding bits 21 to 23, which the maker has to clear. It must not be called for width 0,
    // where the row has no byte to set; that case is grey and never gets here.
    auto bitRow = [&](int y) {
      std::vector<std::uint8_t> row(rowBytes, 0);
      row[y / 8] |= static_cast<std::uint8_t>(0x80 >> (y % 8));
      if (c.width % 8 != 0) row.back() |= static_cast<std::uint8_t>(0xFF >> (c.width % 8));
      return row;
    };
    if (c.stored) {
      // Asking for storage with the caller's own row length lets the rows be copied in back to
      // back. RowsStored has to follow once they are all in place, as it tells the maker that they
      // are there.
      std::uint8_t* rows = maker.RowStorage(rowBytes);
      ASSERT_NE(rows, nullptr);
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(rows + y * rowBytes, bitRow(y).data(), rowBytes);
      maker.RowsStored();
    } else {
      for (int y = 0; y < c.delivered; ++y) {
        if (c.bilevel) {
          maker.BitRow(bitRow(y).data());
        } else {
          // Grey rows have one byte per pixel, 255 for white and 0 for black. At width 0 the
          // vector is empty, so the check on y keeps the write inside it.
          std::vector<std::uint8_t> grey(static_cast<std::size_t>(c.width), 255);
          if (y < c.width) grey[y] = 0;
          maker.GreyRow(grey.data());
        }
      }
    }
    // The page is taken even when fewer rows than its height were handed over; it keeps its full
    // height, and the rows that never came must be white.
    const faxpage::io::BitImage page = maker.TakePage();
    ASSERT_EQ(page.width, c.width);
    for (int y = 0; y < kHeight; ++y) {
      // The loop runs to the end of the stride and not to the width, so the padding bits are
      // checked as well.
      for (int x = 0; x < page.stride * 8; ++x) {
        const bool black = x == y && x < c.width && y < c.delivered;
        EXPECT_EQ(page.View().Pixel(x, y), black) << "x " << x << ", y " << y;
      }
    }
  }
}

// Area averaging: whole blocks, a source pixel shared by two outputs, and enlarging.
TEST(ImageIo, ResamplingAveragesTheAreaEachPixelCovers) {
  struct Case {
    const char* name;
    int sourceWidth;
    std::vector<std::vector<std::uint8_t>> source;
    int width;
    int height;
    std::vector<std::vector<std::uint8_t>> expected;
  };
  // The first block averages (0 + 255 + 255 + 255) / 4 = 191.25, giving 191. From 3 to 2, each
  // output covers one and a half source pixels and the middle one is shared: (0 + 45) / 1.5 = 30
  // and (45 + 180) / 1.5 = 150. Enlarging one pixel repeats its value.
  const Case cases[] = {
      {"2 x 2 blocks", 4, {{0, 255, 0, 0}, {255, 255, 0, 0}}, 2, 1, {{191, 0}}},
      {"3 to 2 across", 3, {{0, 90, 180}}, 2, 1, {{30, 150}}},
      {"3 to 2 down", 1, {{0}, {90}, {180}}, 1, 2, {{30}, {150}}},
      {"1 to 3 both ways", 1, {{77}}, 3, 3, {{77, 77, 77}, {77, 77, 77}, {77, 77, 77}}},
  };
  for (const Case& c : cases) {
    faxpage::io::AreaResampler resampler(c.sourceWidth, static_cast<int>(c.source.size()), c.width,
                                         c.height);
    std::vector<std::vector<std::uint8_t>> rows;
    for (const auto& row : c.source) {
      // One pushed row need not give one output row: the 2 x 2 blocks give a row only after the
      // second push, and the single row enlarged to 3 gives three at once. Each is copied inside
      // the callback and gathered in order.
      resampler.Push(row.data(),
                     [&](const std::uint8_t* out) { rows.emplace_back(out, out + c.width); });
    }
    EXPECT_EQ(rows, c.expected) << c.name;
  }
}

TEST(ImageIo, ThresholdAtHalfGreyAndDiffusionForShades) {
  GrayImage gray;
  gray.width = 64;
  gray.height = 64;
  // The two shades lie on either side of the threshold: 128 must turn white and 127 black.
  gray.pixels.assign(64 * 64, 128);
  gray.Row(0)[0] = 127;
  const BitImage threshold = faxpage::io::ToBilevel(gray, faxpage::io::Binarize::kThreshold);
  EXPECT_TRUE(threshold.View().Pixel(0, 0));
  EXPECT_FALSE(threshold.View().Pixel(1, 0));

  const BitImage diffused = faxpage::io::ToBilevel(gray, faxpage::io::Binarize::kDiffuse);
  int black = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) black += diffused.View().Pixel(x, y);
  // Thresholding would leave this image all but white, while diffusion keeps its shade: 127 / 255
  // of the 4096 pixels, about 2040, should be black. The margin of 64 around 2048 leaves room for
  // what is lost at the edges.
  EXPECT_NEAR(black, 64 * 64 / 2, 64);
}

TEST(ImageIo, UnknownAndBrokenFilesAreRefused) {
  TempDir dir;
  WriteBytes(dir.File("x.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0});
  // This is the complete PNG signature followed by 2 of the 4 bytes of the first chunk's length.
  WriteBytes(dir.File("cut.png"), Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  // This TIFF header puts the first directory at offset 8, which is exactly where the file ends.
  WriteBytes(dir.File("cut.tif"), Bytes{'I', 'I', '*', 0, 8, 0, 0, 0});
  // The file absent.png is never written, so a file that cannot be opened must give a message as
  // well.
  for (const char* name : {"x.jpg", "cut.png", "cut.tif", "absent.png"}) {
    std::vector<GrayImage> pages;
    std::string error;
    EXPECT_FALSE(faxpage::io::ReadImageFile(dir.File(name), &pages, &error)) << name;
    EXPECT_NE(error, "") << name;
  }
}

// Pages 0 pixels wide or high (a fax page may record either) are written without touching
// their missing pixels: PBM and TIFF hold them, PNG cannot and says so.
TEST(ImageIo, EmptyPagesAreWrittenWithoutReadingPixels) {
  TempDir dir;
  // The pixel pointer is null in both views, so reading even one byte would be an error. The first
  // has rows but no columns; the second has columns, and so a stride of 4 bytes, but no rows.
  for (const faxpage::io::BitView empty : {faxpage::io::BitView{nullptr, 0, 5, 0, {204, 196}},
                                           faxpage::io::BitView{nullptr, 32, 0, 4, {204, 98}}}) {
    const std::string size = std::to_string(empty.width) + "x" + std::to_string(empty.height);
    std::string error;
    ASSERT_TRUE(faxpage::io::WritePbm(dir.File(size + ".pbm"), empty, &error)) << error;
    for (const auto kind : {faxpage::io::NetpbmKind::kPgm, faxpage::io::NetpbmKind::kPpm,
                            faxpage::io::NetpbmKind::kPam}) {
      // The three kinds overwrite one file and are checked for success alone; the PBM is the one
      // read back for its size.
      ASSERT_TRUE(faxpage::io::WriteNetpbm(dir.File(size + ".pnm"), empty, kind, &error)) << error;
    }
    const auto pages = ReadAll(dir.File(size + ".pbm"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, empty.width);
    EXPECT_EQ(pages[0].height, empty.height);

    faxtest::TiffPageWriter tiff;
    // At width 0 the chain stops at the failing step, so error still holds that step's message
    // when it is compared below.
    const bool tiffWritten = tiff.Open(dir.File(size + ".tif"), &error) &&
                             tiff.AddPage(empty, 1, 1, &error) && tiff.Close(&error);
    // TIFF holds rows of no pixels, but no page 0 pixels wide.
    EXPECT_EQ(tiffWritten, empty.width > 0) << error;
    if (empty.width == 0) {
      EXPECT_EQ(error, "a TIFF page cannot be 0 pixels wide");
    }
    // The error may still hold the TIFF writer's message, so it is emptied to make sure that the
    // text compared next comes from WritePng.
    error.clear();
    EXPECT_FALSE(faxpage::io::WritePng(dir.File(size + ".png"), empty, &error));
    EXPECT_EQ(error, "a PNG image cannot be " + std::to_string(empty.width) + " x " +
                         std::to_string(empty.height) + " pixels");
  }
}

}  // namespace
}  // namespace faxtest
