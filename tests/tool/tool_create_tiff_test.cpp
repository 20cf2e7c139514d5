// faxpage create and add run as a process on multi-page 1-bit TIFFs that libtiff writes here,
// in every strip layout the reader treats its own way: uncompressed strips one after another
// (read in one go into the page), uncompressed strips out of order, bit order reversed,
// min-is-black, PackBits and Group 4 (decoded strip by strip into the page), and widths whose
// rows are not as far apart as the fax page's. Every page must come out as its pixels, the
// file the same byte for byte on one thread and on eight, and a bad page in the middle must
// stop the command, naming the image and the page, with no file left behind.
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faxpage/faxpage.h"
#include "support/fax_file_builder.h"
#include "support/tiff_pages.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// How one page is stored in the TIFF.
struct Layout {
  const char* name;
  int width;
  std::uint16_t compression;
  std::uint32_t rowsPerStrip;
  bool minIsBlack;
  bool lsbFirst;         // FillOrder 2
  bool stripsBackwards;  // the last strip first in the file
};

constexpr int kHeight = 203;

// A page of width x kHeight: blocks of black and white that change from row to row, and in
// the bits past the width of each row's last byte black, which the page must not show.
std::vector<std::uint8_t> PageRows(int width, int seed) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * kHeight);
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i) {
      if (i % 5 == 0) state = state * 1664525u + 1013904223u;
      rows[y * rowBytes + i] = static_cast<std::uint8_t>((state >> (8 + i % 5)) & 0xFF);
    }
    if (width % 8 != 0)
      rows[(y + 1) * rowBytes - 1] |= static_cast<std::uint8_t>(0xFF >> (width % 8));
  }
  return rows;
}

// Writes rows (1 = black) as the next page of tiff in layout; with garbageStrip the first
// strip's bytes are no valid codes.
void WritePage(TIFF* tiff, const Layout& layout, const std::vector<std::uint8_t>& rows,
               bool garbageStrip = false) {
  const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) + 7) / 8;
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(kHeight));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               layout.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, layout.lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0F);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0F);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  const std::uint32_t strips = (kHeight + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
  for (std::uint32_t i = 0; i < strips; ++i) {
    const std::uint32_t strip = layout.stripsBackwards ? strips - 1 - i : i;
    const std::uint32_t first = strip * layout.rowsPerStrip;
    const std::uint32_t count = std::min<std::uint32_t>(layout.rowsPerStrip, kHeight - first);
    std::vector<std::uint8_t> bytes(rows.begin() + first * rowBytes,
                                    rows.begin() + (first + count) * rowBytes);
    if (layout.minIsBlack) {
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
    }
    if (strip == 0 && garbageStrip) {
      const std::vector<std::uint8_t> garbage(64, 0);
      ASSERT_GT(TIFFWriteRawStrip(tiff, strip, const_cast<std::uint8_t*>(garbage.data()),
                                  static_cast<tmsize_t>(garbage.size())),
                0);
    } else {
      ASSERT_GT(
          TIFFWriteEncodedStrip(tiff, strip, bytes.data(), static_cast<tmsize_t>(bytes.size())), 0);
    }
  }
  ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
}

constexpr Layout kLayouts[] = {
    {"one uncompressed strip", 1728, COMPRESSION_NONE, kHeight, false, false, false},
    {"uncompressed strips in order", 1728, COMPRESSION_NONE, 7, false, false, false},
    {"uncompressed strips backwards", 1728, COMPRESSION_NONE, 16, false, false, true},
    {"min-is-black", 1728, COMPRESSION_NONE, 50, true, false, false},
    {"least significant bit first", 1728, COMPRESSION_NONE, 40, false, true, false},
    {"PackBits", 1728, COMPRESSION_PACKBITS, 16, false, false, false},
    {"Group 4", 1728, COMPRESSION_CCITTFAX4, kHeight, false, false, false},
    {"Group 4, min-is-black, strips", 1728, COMPRESSION_CCITTFAX4, 64, true, false, false},
    {"width just short of 16", 1725, COMPRESSION_NONE, 9, true, false, false},
    {"rows closer than the page's", 1720, COMPRESSION_NONE, 11, false, false, false},
    {"narrow", 13, COMPRESSION_NONE, 5, false, false, false},
};

class ToolCreateTiff : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }

  // Writes a TIFF at name with a page of each layout; the page at index bad (if any) is
  // wider than a fax page can be, or with garbage its codes are no valid ones.
  void WriteTiff(const std::string& name, int bad = -1, bool garbage = false) {
    TIFF* tiff = TIFFOpen(dir.File(name).c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    int index = 0;
    for (const Layout& layout : kLayouts) {
      if (index == bad && !garbage) {
        constexpr Layout kTooWide{"too wide", 65530, COMPRESSION_CCITTFAX4, kHeight, false,
                                  false,      false};
        WritePage(tiff, kTooWide, std::vector<std::uint8_t>((65530 + 7) / 8 * kHeight));
      } else {
        WritePage(tiff, layout, PageRows(layout.width, index), index == bad);
      }
      ++index;
    }
    TIFFClose(tiff);
  }
  TempDir dir;
};

TEST_F(ToolCreateTiff, EveryStripLayoutGivesItsPixelsOnAnyNumberOfThreads) {
  WriteTiff("pages.tif");
  ASSERT_EQ(Run({"create", "one.fax", "pages.tif", "-j", "1"}).status, 0);
  const ToolRun parallel = Run({"create", "eight.fax", "pages.tif", "-j", "8"});
  ASSERT_EQ(parallel.status, 0) << parallel.err;
  EXPECT_TRUE(ReadBytes(dir.File("one.fax")) == ReadBytes(dir.File("eight.fax")));
  ASSERT_EQ(Run({"add", "one.fax", "pages.tif", "-j", "1"}).status, 0);
  ASSERT_EQ(Run({"add", "eight.fax", "pages.tif", "-j", "8"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir.File("one.fax")) == ReadBytes(dir.File("eight.fax")));

  const faxpage::FaxFile file = faxpage::FaxFile::Open(dir.File("eight.fax"));
  constexpr std::size_t kPages = std::size(kLayouts);
  ASSERT_EQ(file.size(), 2 * kPages);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const Layout& layout = kLayouts[i % kPages];
    SCOPED_TRACE(layout.name);
    const faxpage::DecodedPage page = file.Decode(i);
    ASSERT_EQ(page.image.width, (layout.width + 15) / 16 * 16);
    ASSERT_EQ(page.image.height, kHeight);
    const std::vector<std::uint8_t> rows = PageRows(layout.width, static_cast<int>(i % kPages));
    const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) + 7) / 8;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < page.image.width; ++x) {
        const bool black = x < layout.width && ((rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
        ASSERT_EQ(page.image.pixel(x, y), black) << "page " << i + 1 << ", x " << x << ", y " << y;
      }
    }
  }
}

// The fourth page is too wide, or the seventh holds no valid codes: create and add stop at it on
// one thread and on eight, the message names the image and the page, and nothing is left.
TEST_F(ToolCreateTiff, BadPageInTheMiddleStopsAndLeavesNoFile) {
  WriteTiff("good.tif");
  ASSERT_EQ(Run({"create", "kept.fax", "good.tif"}).status, 0);
  const Bytes kept = ReadBytes(dir.File("kept.fax"));
  struct Case {
    bool garbage;
    const char* message;
  };
  for (const Case& c : {
           Case{false,
                "faxpage: bad.tif: page 4: the image is 65530 x 203 pixels; a fax page holds at "
                "most 65520 x 65535\n"},
           Case{true, "faxpage: bad.tif: page 7: "},
       }) {
    WriteTiff("bad.tif", c.garbage ? 6 : 3, c.garbage);
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE(std::string(c.message) + " -j " + jobs);
      const ToolRun create = Run({"create", "new.fax", "bad.tif", "-j", jobs});
      EXPECT_EQ(create.status, 1);
      EXPECT_EQ(create.err.rfind(c.message, 0), 0u) << create.err;
      if (!c.garbage) {
        EXPECT_EQ(create.err, c.message);
      }
      const ToolRun add = Run({"add", "kept.fax", "good.tif", "bad.tif", "-j", jobs});
      EXPECT_EQ(add.status, 1);
      EXPECT_EQ(add.err.rfind(c.message, 0), 0u) << add.err;
      EXPECT_TRUE(ReadBytes(dir.File("kept.fax")) == kept);
      EXPECT_EQ(FolderEntries(dir.path().string()),
                (std::vector<std::string>{"bad.tif", "good.tif", "kept.fax"}));
    }
  }
}

// Points the strips of page 2 of the little-endian TIFF at path, five of them, past the end
// of the file, one right after another: the page's rows are then one run of the file that is
// cut short, which only reading them shows.
void MoveStripsPastTheEnd(const std::string& path) {
  const std::size_t strips = RewriteStripArray(
      path, 1, TIFFTAG_STRIPOFFSETS, [](std::uint32_t strip, std::size_t fileSize) {
        return static_cast<std::uint32_t>(fileSize) - 100 + strip * 10800;
      });
  ASSERT_EQ(strips, 5u);
}

// A page whose uncompressed rows run past the end of the file is read on the thread that
// encodes it: create and add still stop at it, naming the image and the page.
TEST_F(ToolCreateTiff, PageCutShortIsFoundOnAnyThread) {
  {
    TIFF* tiff = TIFFOpen(dir.File("cut.tif").c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const Layout& layout = kLayouts[3];  // uncompressed, five strips of up to 50 rows
    for (int page = 0; page < 3; ++page) WritePage(tiff, layout, PageRows(layout.width, page));
    TIFFClose(tiff);
  }
  MoveStripsPastTheEnd(dir.File("cut.tif"));
  WriteTiff("good.tif");
  ASSERT_EQ(Run({"create", "kept.fax", "good.tif"}).status, 0);
  const Bytes kept = ReadBytes(dir.File("kept.fax"));
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const ToolRun create = Run({"create", "new.fax", "good.tif", "cut.tif", "-j", jobs});
    EXPECT_EQ(create.status, 1);
    EXPECT_EQ(create.err, "faxpage: cut.tif: page 2: the page's image data is cut short\n");
    const ToolRun add = Run({"add", "kept.fax", "cut.tif", "-j", jobs});
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.err, "faxpage: cut.tif: page 2: the page's image data is cut short\n");
    const ToolRun inPlace = Run({"add", "kept.fax", "cut.tif", "--in-place", "-j", jobs});
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(inPlace.err, "faxpage: cut.tif: page 2: the page's image data is cut short\n");
    EXPECT_TRUE(ReadBytes(dir.File("kept.fax")) == kept);
    EXPECT_EQ(FolderEntries(dir.path().string()),
              (std::vector<std::string>{"cut.tif", "good.tif", "kept.fax"}));
  }
}

}  // namespace
}  // namespace faxtest
