// Group 3 and Group 4 TIFF pages read through the TIFF reader, whose strips the fax codec
// decodes (on the thread that reads the page's rows, or on the reading thread), against
// libtiff's own decode of the same strips: in every strip layout (one strip, many, rows per
// strip not dividing the height, one row a strip, either bit order, min-is-black and
// min-is-white, Group 3 one- and two-dimensional, with and without fill bits) and with the
// strips of the middle page damaged in the ways files are (garbage, cut short, a byte changed),
// a page must be read exactly when libtiff reads it, and hold what libtiff decodes, lost rows
// white.
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faxpage-io/fax_page.h"
#include "faxpage-io/tiff_io.h"
#include "support/fax_file_builder.h"
#include "support/tiff_pages.h"

namespace faxtest {
namespace {

constexpr int kHeight = 203;

// How the pages are stored.
struct Layout {
  const char* name;
  int width;
  std::uint16_t compression;
  std::uint32_t rowsPerStrip;
  std::uint32_t group3Options;
  bool minIsBlack;
  bool lsbFirst;  // FillOrder 2
};

constexpr Layout kLayouts[] = {
    {"Group 4, one strip", 1728, COMPRESSION_CCITTFAX4, kHeight, 0, false, false},
    {"Group 4, 37 rows a strip", 1728, COMPRESSION_CCITTFAX4, 37, 0, false, false},
    {"Group 4, a row a strip", 1728, COMPRESSION_CCITTFAX4, 1, 0, false, false},
    {"Group 4, least significant bit first", 1728, COMPRESSION_CCITTFAX4, 64, 0, false, true},
    {"Group 4, min-is-black", 1728, COMPRESSION_CCITTFAX4, 50, 0, true, false},
    {"Group 4, width just short of 16", 1725, COMPRESSION_CCITTFAX4, 40, 0, false, false},
    {"Group 4, narrow", 13, COMPRESSION_CCITTFAX4, 9, 0, true, true},
    {"Group 3 1-D, one strip", 1728, COMPRESSION_CCITTFAX3, kHeight, 0, false, false},
    {"Group 3 1-D, 50 rows a strip", 1728, COMPRESSION_CCITTFAX3, 50, 0, false, false},
    {"Group 3 2-D, 16 rows a strip", 1728, COMPRESSION_CCITTFAX3, 16, GROUP3OPT_2DENCODING, false,
     false},
    {"Group 3 1-D, fill bits", 1728, COMPRESSION_CCITTFAX3, 70, GROUP3OPT_FILLBITS, false, false},
    {"Group 3 2-D, fill bits, min-is-black, least significant bit first", 1725,
     COMPRESSION_CCITTFAX3, 33, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, true, true},
};

// What becomes of the middle page's strips.
enum class Damage {
  kNone,
  kGarbageFirstStrip,  // the first strip's bytes all 0: no valid codes from the first row on
  kLastStripCutShort,  // the last strip holds half its bytes
  kByteChanged,        // a byte in the middle of the first strip has other bits
  kEveryStripCut,      // every strip holds its first three bytes only
};

constexpr Damage kDamages[] = {Damage::kNone, Damage::kGarbageFirstStrip,
                               Damage::kLastStripCutShort, Damage::kByteChanged,
                               Damage::kEveryStripCut};

// Rows of a page, 1 = black: blocks that change from row to row, white and black rows between,
// and black past the width in each row's last byte, which the page must not show.
std::vector<std::uint8_t> PageRows(int width, int seed) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * kHeight);
  std::uint32_t state = 777u + static_cast<std::uint32_t>(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i) {
      if (i % 3 == 0) state = state * 1664525u + 1013904223u;
      std::uint8_t byte = static_cast<std::uint8_t>((state >> (8 + i % 7)) & 0xFF);
      if (y % 17 == 0) byte = 0;
      if (y % 23 == 0) byte = 0xFF;
      rows[y * rowBytes + i] = byte;
    }
    if (width % 8 != 0)
      rows[(y + 1) * rowBytes - 1] |= static_cast<std::uint8_t>(0xFF >> (width % 8));
  }
  return rows;
}

void SetTags(TIFF* tiff, const Layout& layout) {
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(kHeight));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  if (layout.compression == COMPRESSION_CCITTFAX3)
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, layout.group3Options);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               layout.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, layout.lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0F);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0F);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// The strips libtiff codes of rows in layout, as they lie in the file.
std::vector<Bytes> CodedStrips(const std::string& scratch, const Layout& layout,
                               const std::vector<std::uint8_t>& rows) {
  const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) + 7) / 8;
  const std::uint32_t strips = (kHeight + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
  TIFF* out = TIFFOpen(scratch.c_str(), "w");
  EXPECT_NE(out, nullptr);
  SetTags(out, layout);
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint32_t first = s * layout.rowsPerStrip;
    const std::uint32_t count = std::min<std::uint32_t>(layout.rowsPerStrip, kHeight - first);
    std::vector<std::uint8_t> bytes(rows.begin() + first * rowBytes,
                                    rows.begin() + (first + count) * rowBytes);
    if (layout.minIsBlack) {
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
    }
    EXPECT_GT(TIFFWriteEncodedStrip(out, s, bytes.data(), static_cast<tmsize_t>(bytes.size())), 0);
  }
  TIFFClose(out);
  TIFF* in = TIFFOpen(scratch.c_str(), "r");
  EXPECT_NE(in, nullptr);
  std::vector<Bytes> coded(strips);
  for (std::uint32_t s = 0; s < strips; ++s) {
    coded[s].resize(TIFFGetStrileByteCount(in, s));
    EXPECT_EQ(TIFFReadRawStrip(in, s, coded[s].data(), static_cast<tmsize_t>(coded[s].size())),
              static_cast<tmsize_t>(coded[s].size()));
  }
  TIFFClose(in);
  return coded;
}

void Spoil(std::vector<Bytes>& strips, Damage damage) {
  switch (damage) {
    case Damage::kNone:
      return;
    case Damage::kGarbageFirstStrip:
      strips.front().assign(64, 0);
      return;
    case Damage::kLastStripCutShort:
      strips.back().resize(std::max<std::size_t>(1, strips.back().size() / 2));
      return;
    case Damage::kByteChanged:
      strips.front()[strips.front().size() / 2] ^= 0x5A;
      return;
    case Damage::kEveryStripCut:
      for (Bytes& strip : strips) strip.resize(std::min<std::size_t>(3, strip.size()));
      return;
  }
}

// Writes three pages of layout at path, the middle one with damage.
void WriteTiff(const TempDir& dir, const std::string& path, const Layout& layout, Damage damage) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (int page = 0; page < 3; ++page) {
    std::vector<Bytes> strips =
        CodedStrips(dir.File("scratch.tif"), layout, PageRows(layout.width, page));
    if (page == 1) Spoil(strips, damage);
    SetTags(tiff, layout);
    for (std::size_t s = 0; s < strips.size(); ++s) {
      ASSERT_EQ(TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(s), strips[s].data(),
                                  static_cast<tmsize_t>(strips[s].size())),
                static_cast<tmsize_t>(strips[s].size()));
    }
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

// A page's rows, (width + 7) / 8 bytes each with the bits past the width cleared, 1 = black;
// nullopt for a page refused.
using PageBits = std::optional<std::vector<std::uint8_t>>;

void ClearPastWidth(std::vector<std::uint8_t>& rows, int width) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  if (width % 8 == 0) return;
  for (std::size_t y = 0; y < rows.size() / rowBytes; ++y)
    rows[(y + 1) * rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
}

// Page index of the TIFF at path as libtiff decodes it strip by strip, rows it does not reach
// white.
PageBits LibtiffPage(const std::string& path, int index, const Layout& layout) {
  // Read, not memory-mapped, as the reader reads: mapped, libtiff takes a strip that runs past
  // the end of the file as far as the file goes.
  TIFF* tiff = TIFFOpen(path.c_str(), "rm");
  EXPECT_NE(tiff, nullptr);
  EXPECT_EQ(TIFFSetDirectory(tiff, static_cast<tdir_t>(index)), 1);
  const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * kHeight, layout.minIsBlack ? 0xFF : 0);
  bool read = true;
  for (std::uint32_t s = 0; s * layout.rowsPerStrip < kHeight; ++s) {
    const std::uint32_t first = s * layout.rowsPerStrip;
    const auto size = static_cast<tmsize_t>(
        rowBytes * std::min<std::uint32_t>(layout.rowsPerStrip, kHeight - first));
    if (TIFFReadEncodedStrip(tiff, s, rows.data() + first * rowBytes, size) != size) read = false;
  }
  TIFFClose(tiff);
  if (!read) return std::nullopt;
  if (layout.minIsBlack) {
    for (std::uint8_t& byte : rows) byte = static_cast<std::uint8_t>(~byte);
  }
  ClearPastWidth(rows, layout.width);
  return rows;
}

// The three pages of the TIFF at path as the reader makes fax pages of them, their rows left in
// the file and read afterwards (leaveRows), as create reads them on the threads that encode
// them, or read with the page.
// Every page's rows are left with leaveRows but the one at index keptBack, whose strips the
// reader leaves to libtiff.
std::vector<PageBits> ReaderPages(const std::string& path, bool leaveRows, int keptBack = -1) {
  std::string error;
  auto reader = faxpage::io::ReadTiff(path, &error);
  EXPECT_NE(reader, nullptr) << error;
  std::vector<PageBits> pages;
  for (int index = 0; index < 3; ++index) {
    faxpage::io::FaxPageRead page;
    const faxpage::io::ReadStep step =
        faxpage::io::NextFaxPage(*reader, {}, {}, leaveRows, &page, &error);
    if (step == faxpage::io::ReadStep::kFailed) {
      EXPECT_FALSE(error.empty());
      pages.emplace_back();
      break;
    }
    EXPECT_EQ(step, faxpage::io::ReadStep::kPage);
    const faxpage::Bitmap& bitmap = page.bitmap;
    // Every layout here has its rows as far apart as the page's, so that they can be left.
    EXPECT_EQ(page.rows.has_value(), leaveRows && index != keptBack);
    if (page.rows &&
        !faxpage::io::ReadPageRows(*page.rows, bitmap.width, static_cast<int>(bitmap.stride),
                                   page.bitmap.bits.data(), &error)) {
      EXPECT_FALSE(error.empty());
      pages.emplace_back();
      continue;
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y)
      std::copy_n(bitmap.row(y), rowBytes,
                  rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    pages.emplace_back(std::move(rows));
  }
  return pages;
}

TEST(TiffStrips, EveryLayoutAndDamageReadsAsLibtiffDecodesIt) {
  TempDir dir;
  const std::string path = dir.File("pages.tif");
  for (const Layout& layout : kLayouts) {
    for (const Damage damage : kDamages) {
      SCOPED_TRACE(std::string(layout.name) + ", damage " +
                   std::to_string(static_cast<int>(damage)));
      WriteTiff(dir, path, layout, damage);
      std::vector<PageBits> expected;
      for (int index = 0; index < 3; ++index) {
        expected.push_back(LibtiffPage(path, index, layout));
        if (!expected.back()) break;
      }
      ASSERT_TRUE(expected[0].has_value());
      if (damage == Damage::kNone) {
        std::vector<std::uint8_t> pixels = PageRows(layout.width, 1);
        ClearPastWidth(pixels, layout.width);
        ASSERT_TRUE(expected[1] == pixels);  // libtiff itself reads the page undamaged
      }
      for (const bool leaveRows : {true, false}) {
        SCOPED_TRACE(leaveRows ? "rows left in the file" : "rows read with the page");
        std::vector<PageBits> got = ReaderPages(path, leaveRows);
        // Rows left in the file are read later, so the pages after a refused one are read on.
        if (leaveRows && expected.size() < got.size()) got.resize(expected.size());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
          ASSERT_EQ(got[i].has_value(), expected[i].has_value()) << "page " << i + 1;
          if (got[i]) {
            EXPECT_TRUE(*got[i] == *expected[i]) << "page " << i + 1;
          }
        }
      }
    }
  }
}

// Strips whose byte counts reach far past the end of the file (a directory damaged), more than
// memory holds together, are read as libtiff reads them (it takes what the file holds), with
// nothing the size of the counts allocated.
TEST(TiffStrips, StripPastTheEndOfTheFileReadsAsLibtiffReadsIt) {
  TempDir dir;
  const std::string path = dir.File("pages.tif");
  for (const Layout& layout : {kLayouts[2], kLayouts[9]}) {  // 203 and 13 strips
    SCOPED_TRACE(layout.name);
    WriteTiff(dir, path, layout, Damage::kNone);
    // Every strip of the second page counted as far more than the file holds.
    ASSERT_GT(faxtest::RewriteStripArray(path, 1, TIFFTAG_STRIPBYTECOUNTS,
                                         [](std::uint32_t, std::size_t) { return 0xFFFFFFF0u; }),
              1u);
    std::vector<PageBits> expected;
    for (int index = 0; index < 3; ++index) {
      expected.push_back(LibtiffPage(path, index, layout));
      if (!expected.back()) break;
    }
    for (const bool leaveRows : {true, false}) {
      const std::vector<PageBits> got = ReaderPages(path, leaveRows, 1);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].has_value(), expected[i].has_value()) << "page " << i + 1;
        if (got[i]) {
          EXPECT_TRUE(*got[i] == *expected[i]) << "page " << i + 1;
        }
      }
    }
  }
}

}  // namespace
}  // namespace faxtest
