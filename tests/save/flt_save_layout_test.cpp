// fltSave on real files: the header it writes, the thumbnail geometry, where pages go when
// appending and when a file is created or replaced, and the page counts it keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "faxcodec/codec_status.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "save_fixture.h"
#include "support/clean_host_test.h"

namespace savetest {
namespace {

class FltSave : public faxtest::CleanHostTest {
 protected:
  // Saves page into path with the request adjusted by adjust; returns the status.
  template <typename Adjust>
  std::int32_t Save(const std::string& path, const BitPage& page, Adjust adjust,
                    std::int32_t xResolution = 204, std::int32_t yResolution = 196) {
    SourceBitmap bitmap(page, xResolution, yResolution);
    SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get());
    adjust(request);
    return fltSave(&request);
  }
  std::int32_t Save(const std::string& path, const BitPage& page) {
    return Save(path, page, [](SaveRequest&) {});
  }
  static void Append(SaveRequest& request) { request.flags10 |= kSaveFlag10Append; }

  TempDir dir_;
};

// Three pages as another writer might have left them, with page counts of 3.
std::vector<PageRecipe> ThreePages() {
  std::vector<PageRecipe> pages(3);
  for (int i = 0; i < 3; ++i) pages[i].data = Bytes(20 + 9 * i, static_cast<std::uint8_t>(i + 1));
  pages[1].thumbRowBytes = 2;
  pages[1].thumbRows = 3;
  pages[2].extra = Bytes(5, 0xEE);
  return pages;
}

struct GeometryCase {
  std::string name;
  int width, height;  // the bitmap's
  int yResolution;    // horizontal resolution 204
  int recordedWidth, recordedHeight;
  int fine;
  int thumbRowBytes, thumbRows;
};
void PrintTo(const GeometryCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveGeometry : public FltSave, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(SaveGeometry, RecordsTheGeometryAndStoresTheThumbnailCut) {
  const GeometryCase& c = GetParam();
  const std::string path = dir_.File("page");
  const BitPage page = faxtest::StrokePage(c.width, c.height, 7);
  ASSERT_EQ(Save(
                path, page, [](SaveRequest&) {}, 204, c.yResolution),
            1);

  const Bytes file = faxtest::ReadBytes(path);
  const auto chain = ReadChain(file);
  ASSERT_EQ(chain.size(), 1u);
  const PageHeader& header = chain[0].header;
  EXPECT_EQ(LoadLe16(header.width), c.recordedWidth);
  EXPECT_EQ(LoadLe16(header.height), c.recordedHeight);
  EXPECT_EQ(header.fineResolution, c.fine);
  EXPECT_EQ(header.thumbRowBytes, c.thumbRowBytes);
  EXPECT_EQ(header.thumbRows, c.thumbRows);
  // The body is the data immediately followed by the thumbnail, and nothing else.
  const std::uint32_t dataSize = LoadLe32(header.dataSize);
  EXPECT_EQ(LoadLe32(header.dataOffset), 128u);
  EXPECT_EQ(LoadLe32(header.thumbOffset), 128u + dataSize);
  EXPECT_EQ(file.size(), 128u + dataSize +
                             static_cast<std::uint32_t>(c.thumbRowBytes) *
                                 static_cast<std::uint32_t>(c.thumbRows));
  const Bytes expected =
      faxtest::StoredPart(faxtest::ReferenceThumbnail(page, c.recordedWidth, c.recordedHeight),
                          c.recordedWidth, c.recordedHeight);
  EXPECT_EQ(chain[0].thumbnail, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveGeometry,
    testing::Values(GeometryCase{"FinePage", 992, 400, 196, 992, 400, 1, 8, 25},
                    GeometryCase{"StandardPage", 992, 400, 98, 992, 400, 0, 8, 25},
                    // Fine only when twice the vertical resolution exceeds the horizontal one.
                    GeometryCase{"HalfResolutionIsStandard", 992, 64, 102, 992, 64, 0, 8, 4},
                    GeometryCase{"JustAboveHalfIsFine", 992, 64, 103, 992, 64, 1, 8, 4},
                    GeometryCase{"Width999RecordedAs992", 999, 40, 196, 992, 40, 1, 8, 2},
                    // W 6: one byte per thumbnail row in memory, an even length of 0 on disk.
                    GeometryCase{"Width100RecordedAs96", 100, 40, 196, 96, 40, 1, 0, 2},
                    // W 100: rowBytes 13, stored 12; the last byte of every row is not stored.
                    GeometryCase{"OddRowBytesDropTheLastByte", 1600, 48, 196, 1600, 48, 1, 12, 3},
                    // W 2100: rowBytes 263, stored 254.
                    GeometryCase{"WideRowsStoredAs254Bytes", 33600, 32, 196, 33600, 32, 1, 254, 2},
                    // H 300: only 255 rows are stored.
                    GeometryCase{"TallPagesStore255Rows", 32, 4800, 196, 32, 4800, 1, 0, 255},
                    GeometryCase{"TallAndWideEnough", 256, 4800, 196, 256, 4800, 1, 2, 255},
                    GeometryCase{"Width16StoresNoThumbnailBytes", 16, 64, 196, 16, 64, 1, 0, 4},
                    GeometryCase{"Width143StoresNoThumbnailBytes", 143, 64, 196, 128, 64, 1, 0, 4},
                    GeometryCase{"Width144StoresTwoBytes", 144, 64, 196, 144, 64, 1, 2, 4},
                    GeometryCase{"NarrowerThan16", 15, 64, 196, 0, 64, 1, 0, 4},
                    GeometryCase{"LowerThan16Rows", 992, 15, 196, 992, 15, 1, 8, 0}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// The header keeps only 16 bits of the height: the codec refuses a taller bitmap rather than
// store a page that loads as part of it, and no header refers to what it may have written.
TEST_F(FltSave, TallerThanAHeaderCanRecordIsRefusedByTheCodec) {
  const std::string path = dir_.File("tall");
  const BitPage page = faxtest::StrokePage(256, 65536 + 32, 9);
  EXPECT_EQ(Save(path, page), codec_status::kCodecBadRequest);
  EXPECT_TRUE(ReadChain(faxtest::ReadBytes(path)).empty());
}

// A host that gives no bitmap gets the codec's refusal, not a crash.
TEST_F(FltSave, NoBitmapIsRefusedByTheCodec) {
  const std::string path = dir_.File("none");
  SaveRequest request = faxtest::MakeSaveRequest(path, nullptr);
  EXPECT_EQ(fltSave(&request), codec_status::kCodecBadRequest);
  EXPECT_TRUE(ReadChain(faxtest::ReadBytes(path)).empty());
}

TEST_F(FltSave, WritesTheHeaderFieldsAndNothingElse) {
  const std::string path = dir_.File("page");
  ASSERT_EQ(Save(path, faxtest::StrokePage(992, 400)), 1);
  const Bytes file = faxtest::ReadBytes(path);
  PageHeader header = faxtest::HeaderAt(file, 0);
  EXPECT_EQ(header.signature[0], 0x0B);
  EXPECT_EQ(header.signature[1], 0x23);
  EXPECT_EQ(header.signature[2], 0x64);
  EXPECT_EQ(header.compression, 1);
  EXPECT_EQ(LoadLe16(header.pageCount), 1);
  EXPECT_EQ(header.marker, 1);
  // Clear every field the module writes: what remains must be zero.
  std::memset(header.signature, 0, 3);
  std::memset(header.width, 0, 2);
  std::memset(header.height, 0, 2);
  header.compression = 0;
  std::memset(header.dataOffset, 0, 4);
  std::memset(header.thumbOffset, 0, 4);
  std::memset(header.pageCount, 0, 2);
  header.thumbRowBytes = header.thumbRows = header.fineResolution = header.marker = 0;
  std::memset(header.dataSize, 0, 4);
  const Bytes rest(reinterpret_cast<const std::uint8_t*>(&header),
                   reinterpret_cast<const std::uint8_t*>(&header) + 128);
  EXPECT_EQ(rest, Bytes(128, 0));
}

TEST_F(FltSave, FormatCodeSelectsTheCompression) {
  for (const auto& [format, compression] :
       std::vector<std::pair<std::int32_t, int>>{{70, 1}, {69, 0}, {0, 0}, {68, 0}}) {
    const std::string path = dir_.File("f" + std::to_string(format));
    ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32),
                   [format = format](SaveRequest& request) { request.format = format; }),
              1);
    EXPECT_EQ(faxtest::HeaderAt(faxtest::ReadBytes(path), 0).compression, compression)
        << "format " << format;
  }
}

TEST_F(FltSave, AppendsBehindTheLastPageAndUpdatesEveryCount) {
  const std::string path = dir_.File("three");
  const auto pages = ThreePages();
  const Bytes before = BuildFaxFile(pages);
  faxtest::WriteBytes(path, before);

  const BitPage page = faxtest::StrokePage(320, 96);
  ASSERT_EQ(Save(path, page, Append), 1);

  const Bytes after = faxtest::ReadBytes(path);
  const auto chain = ReadChain(after);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[3].position, before.size());
  for (const SavedPage& saved : chain) EXPECT_EQ(LoadLe16(saved.header.pageCount), 4);
  EXPECT_EQ(LoadLe32(chain[3].header.dataOffset), before.size() + 128);
  EXPECT_EQ(LoadLe16(chain[3].header.width), 320);
  EXPECT_EQ(chain[3].thumbnail,
            faxtest::StoredPart(faxtest::ReferenceThumbnail(page, 320, 96), 320, 96));
  // Apart from the counts, the older pages are byte for byte as they were.
  Bytes older(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
  for (std::uint32_t position : faxtest::PagePositions(pages)) {
    older[position + 101] = before[position + 101];
    older[position + 102] = before[position + 102];
  }
  EXPECT_EQ(older, before);
}

TEST_F(FltSave, EveryAppendConditionAppends) {
  const std::vector<std::pair<std::string, void (*)(SaveRequest&)>> conditions = {
      {"value40 2", [](SaveRequest& r) { r.value40 = 2; }},
      {"value40 large", [](SaveRequest& r) { r.value40 = 0x7FFFFFFF; }},
      {"flags10 0x4", [](SaveRequest& r) { r.flags10 = 0x4; }},
      {"flags38 0x400", [](SaveRequest& r) { r.flags38 = 0x400; }},
      {"flags38 0x800", [](SaveRequest& r) { r.flags38 = 0x800; }},
  };
  for (const auto& [name, condition] : conditions) {
    const std::string path = dir_.File("append");
    faxtest::WriteBytes(path, BuildFaxFile(ThreePages()));
    ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32), condition), 1) << name;
    EXPECT_EQ(ReadChain(faxtest::ReadBytes(path)).size(), 4u) << name;
  }
}

TEST_F(FltSave, WithoutAnAppendConditionReplacesTheFile) {
  const std::vector<std::pair<std::string, void (*)(SaveRequest&)>> conditions = {
      {"none", [](SaveRequest&) {}},
      {"value40 1", [](SaveRequest& r) { r.value40 = 1; }},
      {"value40 negative", [](SaveRequest& r) { r.value40 = -5; }},
      {"other flags10 bits", [](SaveRequest& r) { r.flags10 = ~0x4u; }},
      {"other flags38 bits", [](SaveRequest& r) { r.flags38 = ~0xC00u; }},
  };
  for (const auto& [name, condition] : conditions) {
    const std::string path = dir_.File("replace");
    faxtest::WriteBytes(path, BuildFaxFile(ThreePages()));
    ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32), condition), 1) << name;
    const Bytes file = faxtest::ReadBytes(path);
    const auto chain = ReadChain(file);
    ASSERT_EQ(chain.size(), 1u) << name;
    EXPECT_EQ(LoadLe16(chain[0].header.pageCount), 1) << name;
    EXPECT_EQ(file.size(), PageSize(chain[0].header)) << name << ": the file is truncated";
  }
}

TEST_F(FltSave, AppendingToAMissingOrForeignFileCreatesOnePage) {
  const std::string missing = dir_.File("missing");
  ASSERT_EQ(Save(missing, faxtest::StrokePage(64, 32), Append), 1);
  EXPECT_EQ(ReadChain(faxtest::ReadBytes(missing)).size(), 1u);

  for (const Bytes& foreign : {Bytes{'P', '4', '\n', '8', ' ', '8', '\n'}, Bytes(300, 0x0B),
                               Bytes{0x0B, 0x23, 0x64}, Bytes{}}) {
    const std::string path = dir_.File("foreign");
    faxtest::WriteBytes(path, foreign);
    ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32), Append), 1);
    const Bytes file = faxtest::ReadBytes(path);
    const auto chain = ReadChain(file);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].position, 0u);
    EXPECT_EQ(LoadLe16(chain[0].header.pageCount), 1);
    EXPECT_EQ(file.size(), PageSize(chain[0].header));
  }
}

// Bytes behind the end of the chain are overwritten as far as the new page reaches; the file
// is not shortened, so a longer leftover stays behind the new page, outside the chain.
TEST_F(FltSave, AppendOverwritesLeftoversWithoutShortening) {
  const std::string path = dir_.File("leftover");
  Bytes before = BuildFaxFile({PageRecipe{}});
  const std::size_t end = before.size();
  before.resize(end + 100000, 0x5A);
  faxtest::WriteBytes(path, before);

  ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32), Append), 1);
  const Bytes after = faxtest::ReadBytes(path);
  const auto chain = ReadChain(after);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].position, end);
  EXPECT_EQ(after.size(), before.size());
  const std::size_t newEnd = end + PageSize(chain[1].header);
  EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(newEnd), after.end()),
            Bytes(before.begin() + static_cast<std::ptrdiff_t>(newEnd), before.end()));
}

TEST_F(FltSave, SavedPagesAppendOneAfterAnother) {
  const std::string path = dir_.File("grow");
  std::vector<BitPage> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(faxtest::StrokePage(256 + 64 * i, 64 + 16 * i, 10 + i));
    ASSERT_EQ(Save(path, pages.back(), i == 0 ? [](SaveRequest&) {} : Append), 1);
  }
  const auto chain = ReadChain(faxtest::ReadBytes(path));
  ASSERT_EQ(chain.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const SavedPage& saved = chain[static_cast<std::size_t>(i)];
    EXPECT_EQ(LoadLe16(saved.header.pageCount), 4);
    EXPECT_EQ(LoadLe16(saved.header.width), pages[static_cast<std::size_t>(i)].width);
    EXPECT_EQ(LoadLe32(saved.header.dataOffset), saved.position + 128);
    EXPECT_EQ(LoadLe32(saved.header.thumbOffset),
              saved.position + 128 + LoadLe32(saved.header.dataSize));
  }
}

// A file of many small pages, as a long fax run may leave them.
Bytes SmallPages(int count) {
  std::vector<PageRecipe> pages(static_cast<std::size_t>(count));
  for (PageRecipe& page : pages) page.data.clear();
  return BuildFaxFile(pages);
}

TEST_F(FltSave, AppendingThePage32767thIsAllowed) {
  const std::string path = dir_.File("almost-full");
  const Bytes before = SmallPages(32766);
  faxtest::WriteBytes(path, before);
  ASSERT_EQ(Save(path, faxtest::StrokePage(64, 32), Append), 1);
  const Bytes after = faxtest::ReadBytes(path);
  const auto chain = ReadChain(after);
  ASSERT_EQ(chain.size(), 32767u);
  EXPECT_EQ(chain.back().position, before.size());
  for (const SavedPage& saved : chain) ASSERT_EQ(LoadLe16(saved.header.pageCount), 32767);
}

// The walk stops at page 32,767 of such a file, just behind that page's header: a page placed
// there would overwrite the rest of the chain. The save is refused and the file left alone.
TEST_F(FltSave, AppendingToAFullFileIsRefused) {
  for (int count : {32767, 32770}) {
    const std::string path = dir_.File("full");
    const Bytes before = SmallPages(count);
    faxtest::WriteBytes(path, before);
    EXPECT_EQ(Save(path, faxtest::StrokePage(64, 32), Append), -312);
    EXPECT_EQ(faxtest::ReadBytes(path), before);
  }
}

}  // namespace
}  // namespace savetest
