// What the entry points do at the edges of the format. File positions are 32 bits: the files
// here are sparse (a page whose extra block spans gigabytes costs no disk), so the tests reach
// positions near and beyond 2 GiB without writing them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "hostkernel/fault_injection.h"
#include "hostkernel/owned_bitmap.h"
#include "module/entry_points.h"
#include "support/fax_file_builder.h"
#include "support/load_request.h"
#include "support/page_io.h"
#include "support/save_request.h"

namespace {

using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::DescribePage;
using faxtest::PageRecipe;
using faxtest::TempDir;

// Writes bytes at offset of path (the file grows sparse to reach it).
void WriteAt(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << "cannot write at " << offset;
}

// A page of 128 header bytes and nothing else.
PageRecipe BarePage() {
  PageRecipe page;
  page.data.clear();
  return page;
}

// A sparse file whose first page's extra block reaches secondPosition, where a second page of
// geometry width x height starts.
std::string FileWithSecondPageAt(const TempDir& dir, std::uint32_t secondPosition,
                                 std::uint16_t width = 32, std::uint16_t height = 16,
                                 const Bytes& data = {}) {
  const std::string path = dir.File("sparse-" + std::to_string(secondPosition));
  PageRecipe first = BarePage();
  first.extraSizeField = secondPosition - kPageHeaderSize;
  first.pageCount = 2;
  faxtest::WriteBytes(path, BuildFaxFile({first}));
  PageRecipe second = BarePage();
  second.width = width;
  second.height = height;
  second.data = data;
  const PageHeader header = faxtest::BuildHeader(second, secondPosition, 2);
  Bytes page(sizeof header + data.size());
  std::memcpy(page.data(), &header, sizeof header);
  std::copy(data.begin(), data.end(), page.begin() + sizeof header);
  WriteAt(path, secondPosition, page);
  return path;
}

// A bitmap of width x height with a busy pattern (so that its data run to many bytes).
struct Bitmap {
  Bitmap(std::int32_t width, std::int32_t height) {
    EXPECT_TRUE(bitmap.Allocate(width, height));
    bitmap->xResolution = 204;
    bitmap->yResolution = 196;
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; x += 3)
        if ((x + y) % 5 < 2)
          bitmap->pixels[static_cast<std::size_t>(y) * bitmap->rowStride + x / 8] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  hostkernel::OwnedBitmap bitmap;
};

std::int32_t Save(const std::string& path, Bitmap& page, bool append) {
  SaveRequest request = faxtest::MakeSaveRequest(path, page.bitmap.get(), kFormatGroup4);
  request.value40 = append ? 2 : 0;
  return fltSave(&request);
}

struct Loaded {
  std::int32_t status;
  std::int32_t width;
  std::int32_t height;
  std::int32_t damagedRows;
};

Loaded Load(const std::string& path, std::int32_t page) {
  const faxtest::LoadedBitmap loaded(path, page);
  const HostBitmap& bitmap = loaded.bitmap();
  return {loaded.status(), bitmap.width, bitmap.height, bitmap.damagedRows};
}

}  // namespace

namespace {

class Limits : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Header positions are unsigned 32-bit offsets: pages are found below and beyond 2 GiB (where a
// signed position turns negative) up to the last header that fits below 4 GiB.
TEST_F(Limits, PagesAreFoundAtEveryThirtyTwoBitPosition) {
  for (const std::uint32_t position : {0x7FFFFF00u, 0x7FFFFFC0u, 0x80000000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(position);
    const std::string path = FileWithSecondPageAt(dir_, position, 1728, 2292);
    const faxtest::PageInfo last = DescribePage(path, 2);
    ASSERT_EQ(last.status, 1);
    EXPECT_EQ(last.info.pageTotal, 2);
    EXPECT_EQ(last.info.pageNumber, 2);
    EXPECT_EQ(last.info.width, 1728);
    EXPECT_EQ(last.info.height, 2292);
    std::filesystem::remove(path);
  }
}

// Width and height are 16-bit fields: the largest page describes itself exactly, and its image
// size (rows padded to 4 bytes) still fits the 32-bit size field.
TEST_F(Limits, LargestGeometryIsDescribed) {
  PageRecipe page;
  page.width = 65535;
  page.height = 65535;
  const std::string path = dir_.File("largest.fax");
  faxtest::WriteBytes(path, BuildFaxFile({page}));
  const faxtest::PageInfo info = DescribePage(path, 1);
  ASSERT_EQ(info.status, 1);
  EXPECT_EQ(info.info.width, 65535);
  EXPECT_EQ(info.info.height, 65535);
  EXPECT_EQ(info.info.imageSize, 8192u * 65535u);
}

// Counting stops at page 32,767: a longer chain counts as 32,767 pages. A page asked for by a
// larger number is still found, since only counting is bounded.
TEST_F(Limits, CountingStopsAtPage32767) {
  for (const std::size_t pages : {std::size_t{32767}, std::size_t{32768}}) {
    SCOPED_TRACE(pages);
    std::vector<PageRecipe> recipes(pages, BarePage());
    recipes.back().width = 48;
    const std::string path = dir_.File("pages-" + std::to_string(pages));
    faxtest::WriteBytes(path, BuildFaxFile(recipes));
    const faxtest::PageInfo counted = DescribePage(path, 1);
    ASSERT_EQ(counted.status, 1);
    EXPECT_EQ(counted.info.pageTotal, 32767);
    const faxtest::PageInfo last = DescribePage(path, 40000);
    ASSERT_EQ(last.status, 1);
    EXPECT_EQ(last.info.pageNumber, static_cast<std::int32_t>(pages));
    EXPECT_EQ(last.info.width, 48);
  }
}

// Deleting page 1 of a file whose second page starts just below 2 GiB moves that page to the
// start of the file: the move reads from beyond 2 GiB and writes at 0.
TEST_F(Limits, DeletingMovesAPageFromNear2GiB) {
  const std::string path = FileWithSecondPageAt(dir_, 0x7FFFFF00u, 1728, 2292);
  DeleteRequest request{path.c_str(), 1};
  ASSERT_EQ(fltDeletePage(&request), 1);
  const faxtest::PageInfo only = DescribePage(path, 1);
  ASSERT_EQ(only.status, 1);
  EXPECT_EQ(only.info.pageTotal, 1);
  EXPECT_EQ(only.info.width, 1728);
  std::filesystem::remove(path);
}

// Deleting "the last page" (-1) on a chain longer than 32,767 pages removes the true last page,
// not page 32,767 with every page behind it.
TEST_F(Limits, DeletingTheLastOf32768Pages) {
  std::vector<PageRecipe> recipes(32768, BarePage());
  const std::string path = dir_.File("pages");
  faxtest::WriteBytes(path, BuildFaxFile(recipes));
  DeleteRequest request{path.c_str(), -1};
  ASSERT_EQ(fltDeletePage(&request), 1);
  const faxtest::PageInfo last = DescribePage(path, 40000);
  ASSERT_EQ(last.status, 1);
  EXPECT_EQ(last.info.pageNumber, 32767);
}

// A page stored beyond 2 GiB loads: its data offset is a negative signed position but a valid
// unsigned one. The data: 16 all-white Group 4 rows (a V0 code each) and the end of block.
TEST_F(Limits, PageBeyond2GiBLoads) {
  const Bytes whiteRows = {0xFF, 0xFF, 0x00, 0x10, 0x01};
  for (const std::uint32_t position : {0x7FFFFFC0u, 0x80000100u, 0xFFFFFE00u}) {
    SCOPED_TRACE(position);
    const std::string path = FileWithSecondPageAt(dir_, position, 32, 16, whiteRows);
    const Loaded loaded = Load(path, 2);
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.width, 32);
    EXPECT_EQ(loaded.height, 16);
    EXPECT_EQ(loaded.damagedRows, 0);
    std::filesystem::remove(path);
  }
}

// A page appended where the chain ends just below 2 GiB straddles the boundary: its header
// starts below it, its data beyond. It joins the chain and loads.
TEST_F(Limits, AppendingAcross2GiB) {
  const std::string path = dir_.File("across");
  PageRecipe first = BarePage();
  first.extraSizeField = 0x7FFFFFC0u - kPageHeaderSize;
  faxtest::WriteBytes(path, BuildFaxFile({first}));
  Bitmap page(1728, 64);
  ASSERT_EQ(Save(path, page, true), 1);
  EXPECT_EQ(DescribePage(path, 1).info.pageTotal, 2);
  const Loaded loaded = Load(path, 2);
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.width, 1728);
  EXPECT_EQ(loaded.height, 64);
  std::filesystem::remove(path);
}

// A page that would end beyond 4 GiB cannot be recorded in 32-bit offsets: the append is
// refused (-13) and the chain keeps its one page.
TEST_F(Limits, AppendingPast4GiBIsRefused) {
  const std::string path = dir_.File("past");
  PageRecipe first = BarePage();
  first.extraSizeField = 0xFFFFFF00u - kPageHeaderSize;
  faxtest::WriteBytes(path, BuildFaxFile({first}));
  Bitmap page(1728, 64);
  EXPECT_EQ(Save(path, page, true), -13);
  EXPECT_EQ(DescribePage(path, 1).info.pageTotal, 1);
  std::filesystem::remove(path);
}

// The widest and tallest bitmaps a header can record save and load back (the width rounded
// down to a multiple of 16); one pixel more in either direction is refused by the codec (-1002).
TEST_F(Limits, SixteenBitWidthAndHeight) {
  const struct {
    std::int32_t width, height, status, loadedWidth;
  } cases[] = {
      {65535, 16, 1, 65520},
      {16, 65535, 1, 16},
      {65536, 16, -1002, 0},
      {16, 65536, -1002, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string path = dir_.File("geometry");
    Bitmap page(c.width, c.height);
    ASSERT_EQ(Save(path, page, false), c.status);
    if (c.status != 1) continue;
    const Loaded loaded = Load(path, 1);
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.width, c.loadedWidth);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_EQ(loaded.damagedRows, 0);
  }
}

// Appending reaches page 32,767, with the new total in every header; a file that holds 32,767
// pages takes no more (-312) and is left as it was.
TEST_F(Limits, AppendingUpTo32767Pages) {
  const std::string path = dir_.File("full");
  faxtest::WriteBytes(path, BuildFaxFile(std::vector<PageRecipe>(32766, BarePage())));
  Bitmap page(64, 16);
  ASSERT_EQ(Save(path, page, true), 1);
  const Bytes full = faxtest::ReadBytes(path);
  EXPECT_EQ(DescribePage(path, 1).info.pageTotal, 32767);
  EXPECT_EQ(LoadLe16(faxtest::HeaderAt(full, 0).pageCount), 32767);
  EXPECT_EQ(LoadLe16(faxtest::HeaderAt(full, 32765 * kPageHeaderSize).pageCount), 32767);
  EXPECT_EQ(Load(path, 32767).status, 1);
  EXPECT_EQ(Save(path, page, true), -312);
  EXPECT_EQ(faxtest::ReadBytes(path), full);
}

}  // namespace
