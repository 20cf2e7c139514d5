// Opening, indexing, describing, reading and decoding files with the library, checked against
// the filter module's entry points on the same files.
#include <gtest/gtest.h>

#include <thread>

#include "library_support.h"
#if defined(FAXPAGE_HAVE_LIBTIFF_PEER)
#include "support/libtiff_peer.h"
#endif
#include "support/fax_file_builder.h"

namespace librarytest {
namespace {

using faxpage::ChainEnd;

// Each page is compared with the module's description and loading of it, and also with the sample
// it was saved from, so an error shared by library and module would still show.
TEST(LibraryFile, IndexesWhatTheModuleDescribesAndDecodesWhatItLoads) {
  TempDir dir;
  const std::string path = dir.File("saved.fax");
  const auto samples = SamplePages();
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, samples));

  const FaxFile file = FaxFile::Open(path);
  ASSERT_EQ(file.size(), samples.size());
  EXPECT_EQ(file.chain().end, ChainEnd::kEndOfFile);
  EXPECT_EQ(file.chain().bytesAfterChain, 0u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const faxpage::PageInfo& page = file.page(i);
    const faxtest::PageInfo module = faxtest::DescribePage(path, static_cast<int>(i + 1));
    // Fatal, because the fields compared below mean nothing when the module could not describe the
    // page.
    ASSERT_EQ(module.status, 1);
    EXPECT_EQ(page.number, static_cast<int>(i + 1));
    EXPECT_EQ(page.width, module.info.width);
    EXPECT_EQ(page.height, module.info.height);
    EXPECT_EQ(page.yDpi(), module.info.yResolution);
    EXPECT_EQ(page.coding, samples[i].coding);
    EXPECT_EQ(page.recordedPages, samples.size());
    EXPECT_TRUE(page.thumbnailFollowsData());

    const faxpage::DecodedPage decoded = file.Decode(i);
    EXPECT_FALSE(decoded.damage.damaged);
    // Fewer bytes than recorded are fine: the rows can be complete before the decoder reaches the
    // end-of-page code.
    EXPECT_LE(decoded.bytesConsumed, page.dataSize);
    EXPECT_EQ(ToBitPage(decoded.image), faxtest::LoadPage(path, static_cast<int>(i + 1)));
    EXPECT_EQ(ToBitPage(decoded.image), faxtest::Recorded(samples[i].page));
  }
}

TEST(LibraryFile, ReadsTheStoredBytesExactly) {
  TempDir dir;
  const std::string path = dir.File("saved.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, SamplePages()));
  const Bytes bytes = faxtest::ReadBytes(path);
  const FaxFile file = FaxFile::Open(path);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const faxpage::PageInfo& page = file.page(i);
    // The expected bytes are cut straight out of the file at the indexed offset, so a wrong offset
    // or size in the index fails here as well as a wrong read.
    const Bytes data(bytes.begin() + page.dataOffset,
                     bytes.begin() + page.dataOffset + page.dataSize);
    EXPECT_EQ(file.ReadData(i), data);
    // Decoding hands back the same bytes it read.
    Bytes stored;
    EXPECT_EQ(file.Decode(i, stored).image.bits, file.Decode(i).image.bits);
    EXPECT_EQ(stored, data);
    // Widening the first factor makes the product a size_t computation.
    const std::size_t thumbBytes = std::size_t{page.thumbRowBytes} * page.thumbRows;
    const Bytes thumbnail(bytes.begin() + page.thumbOffset,
                          bytes.begin() + page.thumbOffset + thumbBytes);
    EXPECT_EQ(file.ReadThumbnail(i), thumbnail);
  }
  // size() is one past the last index, the nearest value that has to be refused; 99 is far
  // outside.
  EXPECT_EQ(CodeOf([&] { file.page(file.size()); }), ErrorCode::kNoSuchPage);
  EXPECT_EQ(CodeOf([&] { file.Decode(99); }), ErrorCode::kNoSuchPage);
}

// Recorded bytes the file does not hold are a fault of the file (kImpossibleSize), not of
// reading it; decoding still gives what is there, and its stored bytes are those there are.
TEST(LibraryFile, RecordedBytesPastTheEndOfTheFileAreAnImpossibleSize) {
  TempDir dir;
  const std::string path = dir.File("cut.fax");
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, {SamplePages()[0]}));
  Bytes bytes = faxtest::ReadBytes(path);
  const std::size_t dataSize = FaxFile::Open(path).page(0).dataSize;
  // Keeps the 128-byte header and half of the data. The header still records the full size, and
  // the thumbnail behind the data is gone entirely.
  bytes.resize(128 + dataSize / 2);
  faxtest::WriteBytes(path, bytes);
  const FaxFile file = FaxFile::Open(path);
  try {
    file.ReadData(0);
    ADD_FAILURE() << "read";
  } catch (const faxpage::Error& error) {
    EXPECT_EQ(error.code(), ErrorCode::kImpossibleSize);
    EXPECT_STREQ(error.what(), "page 1: its data run past the end of the file");
  }
  EXPECT_EQ(CodeOf([&] { file.ReadThumbnail(0); }), ErrorCode::kImpossibleSize);
  EXPECT_EQ(CodeOf([&] { file.ReadEncoded(0); }), ErrorCode::kImpossibleSize);
  Bytes stored;
  // Unlike the three reads above, Decode does not throw here but reports damage.
  EXPECT_TRUE(file.Decode(0, stored).damage.damaged);
  EXPECT_EQ(stored, Bytes(bytes.begin() + 128, bytes.end()));
}

TEST(LibraryFile, DecodesDistinctPagesFromSeveralThreadsAtOnce) {
  TempDir dir;
  const std::string path = dir.File("saved.fax");
  const auto samples = SamplePages();
  ASSERT_NO_FATAL_FAILURE(SaveWithModule(path, samples));
  const FaxFile file = FaxFile::Open(path);
  // Sized before the threads start, so that each one writes its own element and the vector never
  // reallocates under them. With 4 samples there are 16 threads, and threads 0, 4, 8 and 12 all
  // decode page 0 of the shared file.
  std::vector<faxtest::BitPage> got(samples.size() * 4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] { got[t] = ToBitPage(file.Decode(t % samples.size()).image); });
  // The results may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < got.size(); ++t)
    EXPECT_EQ(got[t], faxtest::Recorded(samples[t % samples.size()].page)) << t;
}

#if defined(FAXPAGE_HAVE_LIBTIFF_PEER)
// Group 3 data as libtiff writes them, decoded from memory: the pixels come back and the
// decoder tells the layout, which a PDF or TIFF writer passing the data on must state.
TEST(LibraryDecodeData, TellsTheLayoutOfGroup3Data) {
  const faxtest::BitPage page = faxtest::RandomRuns(1728, 60, 90, 7);
  struct Case {
    faxtest::TiffCoding coding;
    bool twoDimensional;
  };
  // The fill bit variants must decode to the same pixels and must not change what the decoder
  // reports about the layout.
  for (const Case c : {Case{faxtest::TiffCoding::kGroup3OneD, false},
                       Case{faxtest::TiffCoding::kGroup3OneDFillBits, false},
                       Case{faxtest::TiffCoding::kGroup3TwoD, true},
                       Case{faxtest::TiffCoding::kGroup3TwoDFillBits, true}}) {
    const Bytes data = faxtest::EncodeWithLibtiff(page, c.coding);
    // No file is involved, so the caller has to supply the width and height that a page header
    // would otherwise give.
    const faxpage::DecodedPage decoded = faxpage::DecodeData(
        Coding::kGroup3, data.data(), data.size(), page.width, page.height, true);
    EXPECT_FALSE(decoded.damage.damaged);
    EXPECT_EQ(ToBitPage(decoded.image), page);
    EXPECT_EQ(decoded.group3.twoDimensional, c.twoDimensional);
    EXPECT_TRUE(decoded.group3.endOfLines);
    EXPECT_LE(decoded.bytesConsumed, data.size());
  }
  // Our own Group 3 pages: one-dimensional, an EOL before every row.
  const faxpage::EncodedPage ours = faxpage::Encode(ToBitmap(page), Coding::kGroup3);
  const faxpage::DecodedPage decoded = faxpage::DecodeData(
      Coding::kGroup3, ours.data.data(), ours.data.size(), ours.width, ours.height, true);
  EXPECT_FALSE(decoded.group3.twoDimensional);
  EXPECT_TRUE(decoded.group3.endOfLines);
  // The rows end within the data; the end-of-page code behind them need not be read.
  EXPECT_LE(decoded.bytesConsumed, ours.data.size());
  // At most 9 bytes may be left unread: with 500 bytes of data, at least 491 must have been
  // consumed.
  EXPECT_GE(decoded.bytesConsumed + 9, ours.data.size());
}
#endif

// Crafted chains: each ends where the module's walk ends it, for the reason given.
struct ChainCase {
  const char* name;
  // A plain function pointer, so the lambdas in the cases cannot capture anything and each builds
  // its file from scratch.
  Bytes (*make)();
  // The pages the walk reaches, which can be fewer than the file was built with.
  std::size_t pages;
  ChainEnd end;
};

std::vector<faxtest::PageRecipe> Pages(std::size_t count) {
  faxtest::PageRecipe page;
  // The bytes are mere filler: these tests walk from header to header and decode nothing.
  page.data = Bytes(40, 0x11);
  return std::vector<faxtest::PageRecipe>(count, page);
}

// A file of count pages whose page at index leads to target (or to itself).
Bytes Leading(std::size_t count, std::size_t index, std::optional<std::uint32_t> target) {
  auto pages = Pages(count);
  const std::uint32_t position = faxtest::PagePositions(pages)[index];
  // Solves position + 128 + size = target in 32-bit unsigned arithmetic. For position 1000 and
  // target 0 the size is 4294966168, and the sum is exactly 2^32. Without a target the size is
  // 2^32 - 128 for each position, which leads back to the page itself.
  pages[index].dataSizeField = target.value_or(position) - position - 128u;
  return faxtest::BuildFaxFile(pages);
}

class ChainEnds : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainEnds, AsTheModulesWalkDoes) {
  TempDir dir;
  const std::string path = dir.File("crafted.fax");
  faxtest::WriteBytes(path, GetParam().make());
  const FaxFile file = FaxFile::Open(path);
  EXPECT_EQ(file.size(), GetParam().pages);
  EXPECT_EQ(file.chain().end, GetParam().end);
  // The module walks the same file, so a change to the library's stopping rules that the module
  // does not share fails here.
  EXPECT_EQ(static_cast<std::size_t>(ModulePageCount(path)), GetParam().pages);
}

// Pages behind the one that leads back are not counted: of 4 pages with index 1 leading to itself,
// 2 are found. A page leading to itself ends the chain as kNotForward, one whose end is exactly
// 2^32 as kPast4GiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainEnds,
    ::testing::Values(
        ChainCase{"clean", [] { return faxtest::BuildFaxFile(Pages(3)); }, 3, ChainEnd::kEndOfFile},
        ChainCase{"short_tail",
                  [] {
                    Bytes b = faxtest::BuildFaxFile(Pages(2));
                    // 50 bytes are too few for a 128-byte header, so the walk cannot even look for
                    // a signature.
                    b.resize(b.size() + 50, 0x0B);
                    return b;
                  },
                  2, ChainEnd::kShortTail},
        ChainCase{"garbage_after",
                  [] {
                    Bytes b = faxtest::BuildFaxFile(Pages(2));
                    // 500 bytes have room for a header, but zeros carry no signature.
                    b.resize(b.size() + 500, 0x00);
                    return b;
                  },
                  2, ChainEnd::kBadSignature},
        ChainCase{"page_points_at_itself", [] { return Leading(2, 1, std::nullopt); }, 2,
                  ChainEnd::kNotForward},
        ChainCase{"middle_page_wraps_to_0", [] { return Leading(4, 1, std::nullopt); }, 2,
                  ChainEnd::kNotForward},
        ChainCase{"page_3_points_back_to_page_1", [] { return Leading(5, 2, 0u); }, 3,
                  ChainEnd::kPast4GiB},
        ChainCase{"ends_at_4_GiB",
                  [] {
                    auto pages = Pages(2);
                    // The last page ends at exactly 4 GiB, the first offset that 32 bits cannot
                    // hold. Both pages still count.
                    pages[1].dataSizeField = 0u - faxtest::PagePositions(pages)[1] - 128u;
                    return faxtest::BuildFaxFile(pages);
                  },
                  2, ChainEnd::kPast4GiB}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace librarytest
