// Validating a page without its image says what decoding it says. Compared on every page of the
// regression files and of the fuzz corpora (when a fuzz run has left them in build/fuzz/corpus
// or FAXPAGE_FUZZ_CORPUS names a folder of them), and on data of every coding, whole, cut short
// and damaged bit by bit.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "faxpage/codec.h"
#include "library_support.h"
#ifdef FAXPAGE_HAVE_LIBTIFF_PEER
#include "support/libtiff_peer.h"
#endif

namespace librarytest {
namespace {

// The verdict of one page in words, so that a mismatch shows both sides.
std::string Words(const faxpage::PageVerdict& verdict) {
  return "damaged " + std::to_string(verdict.damage.damaged) + ", " +
         std::to_string(verdict.damage.damagedRows) + " rows from " +
         std::to_string(verdict.damage.firstDamagedRow) + ", " +
         std::to_string(verdict.bytesConsumed) + " bytes, 2D " +
         std::to_string(verdict.group3.twoDimensional) + ", EOLs " +
         std::to_string(verdict.group3.endOfLines);
}

// What reading one page of a file gave: its verdict, or the error code thrown.
std::string FileVerdict(const FaxFile& file, std::size_t index, bool validate) {
  try {
    return validate ? Words(file.Validate(index)) : Words(file.Decode(index));
  } catch (const faxpage::Error& error) {
    return "error " + std::to_string(static_cast<int>(error.code()));
  }
}

// Every page of the file at path validated and decoded; returns the pages compared.
int ComparePagesOf(const std::filesystem::path& path) {
  std::vector<std::uint8_t> stored;
  try {
    const FaxFile file = FaxFile::Open(path.string());
    int pages = 0;
    for (std::size_t i = 0; i < file.size(); ++i, ++pages) {
      EXPECT_EQ(FileVerdict(file, i, true), FileVerdict(file, i, false))
          << path << " page " << i + 1;
      // The stored bytes handed back are the same either way.
      std::vector<std::uint8_t> decodedBytes;
      try {
        file.Validate(i, stored);
        file.Decode(i, decodedBytes);
        EXPECT_EQ(stored, decodedBytes) << path << " page " << i + 1;
      } catch (const faxpage::Error&) {
      }
    }
    return pages;
  } catch (const faxpage::Error&) {
    return 0;  // not a file that opens: nothing to compare
  }
}

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Validate, AgreesWithDecodeOnEveryRegressionFile) {
  int pages = 0;
  for (const auto& path : FilesUnder(FAXPAGE_REGRESSIONS_DIR))
    if (path.extension() == ".fax") pages += ComparePagesOf(path);
  EXPECT_GT(pages, 0);
}

TEST(Validate, AgreesWithDecodeOnTheFuzzCorpora) {
  const char* named = std::getenv("FAXPAGE_FUZZ_CORPUS");
  const std::filesystem::path corpus = named != nullptr ? named : FAXPAGE_FUZZ_CORPUS_DIR;
  std::vector<std::filesystem::path> files;
  // The image readers' corpus holds images, not fax page files.
  for (const auto& path : FilesUnder(corpus))
    if (path.parent_path().filename() != "fuzz_image_readers") files.push_back(path);
  if (files.empty()) GTEST_SKIP() << "no fuzz corpus under " << corpus;
  for (const auto& path : files) ComparePagesOf(path);
}

// Data of one coding and how the page was made.
struct CodedPage {
  std::string name;
  Coding coding;
  std::vector<std::uint8_t> data;
};

// A slice of the project's text page, coded by our encoder and, where it is linked, by
// libtiff in the layouts our encoder does not write.
std::vector<CodedPage> CodedPages(const faxpage::Bitmap& image) {
  std::vector<CodedPage> pages;
  pages.push_back({"ours G4", Coding::kGroup4, faxpage::Encode(image, Coding::kGroup4).data});
  pages.push_back({"ours G3", Coding::kGroup3, faxpage::Encode(image, Coding::kGroup3).data});
#ifdef FAXPAGE_HAVE_LIBTIFF_PEER
  faxtest::BitPage page = faxtest::BitPage::White(image.width, image.height);
  page.rows = image.bits;
  using faxtest::TiffCoding;
  for (const auto& [name, coding] :
       {std::pair{"libtiff G3 1D", TiffCoding::kGroup3OneD},
        std::pair{"libtiff G3 1D fill", TiffCoding::kGroup3OneDFillBits},
        std::pair{"libtiff G3 2D", TiffCoding::kGroup3TwoD},
        std::pair{"libtiff G3 2D fill", TiffCoding::kGroup3TwoDFillBits}}) {
    pages.push_back({name, Coding::kGroup3, faxtest::EncodeWithLibtiff(page, coding)});
  }
#endif
  return pages;
}

void ExpectSameVerdict(const CodedPage& page, const std::vector<std::uint8_t>& data, int width,
                       int height, const std::string& what) {
  const faxpage::DecodedPage decoded =
      faxpage::DecodeData(page.coding, data.data(), data.size(), width, height, true);
  const faxpage::PageVerdict validated =
      faxpage::ValidateData(page.coding, data.data(), data.size(), width, height);
  EXPECT_EQ(Words(validated), Words(decoded)) << page.name << ", " << what;
}

TEST(Validate, AgreesWithDecodeOnWholeCutAndDamagedData) {
  const faxbench::Page text = faxbench::TextPage(1728, 2292, 3);
  // Rows 200 to 520: lines of strokes and the gaps between them.
  constexpr int kFirstRow = 200;
  constexpr int kRows = 320;
  faxpage::Bitmap image = faxpage::Bitmap::White(text.width, kRows);
  std::copy_n(text.rows.begin() + std::ptrdiff_t{kFirstRow} * text.stride, image.bits.size(),
              image.bits.begin());
  std::mt19937 random(7);
  for (const CodedPage& page : CodedPages(image)) {
    const std::vector<std::uint8_t>& data = page.data;
    ExpectSameVerdict(page, data, image.width, kRows, "whole");
    // Asked for more or fewer rows than the data hold, or at another width.
    ExpectSameVerdict(page, data, image.width, kRows + 5, "more rows");
    ExpectSameVerdict(page, data, image.width, kRows / 2, "fewer rows");
    ExpectSameVerdict(page, data, image.width - 16, kRows, "narrower");
    ExpectSameVerdict(page, data, image.width + 16, kRows, "wider");
    for (std::size_t cut = 0; cut < data.size(); cut += data.size() / 23 + 1) {
      const std::vector<std::uint8_t> head(data.begin(), data.begin() + std::ptrdiff_t(cut));
      ExpectSameVerdict(page, head, image.width, kRows, "cut at " + std::to_string(cut));
    }
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::uint8_t> damaged = data;
      const int flips = 1 + trial % 4;
      std::string where;
      for (int f = 0; f < flips; ++f) {
        const auto bit = std::uniform_int_distribution<std::size_t>(0, 8 * data.size() - 1)(random);
        damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        where += " " + std::to_string(bit);
      }
      ExpectSameVerdict(page, damaged, image.width, kRows, "bits flipped at" + where);
    }
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::uint8_t> garbled = data;
      const auto at = std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random);
      const auto count = std::uniform_int_distribution<std::size_t>(1, 64)(random);
      for (std::size_t i = at; i < std::min(data.size(), at + count); ++i)
        garbled[i] = static_cast<std::uint8_t>(random());
      ExpectSameVerdict(page, garbled, image.width, kRows,
                        std::to_string(count) + " bytes garbled at " + std::to_string(at));
    }
  }
}

TEST(Validate, RefusesTheGeometryDecodeRefuses) {
  const std::uint8_t data[] = {0x00};
  for (const auto& [width, height] : {std::pair{-1, 10}, std::pair{65536, 10}, std::pair{16, -1}}) {
    EXPECT_THROW(faxpage::ValidateData(Coding::kGroup4, data, 1, width, height), faxpage::Error);
    EXPECT_THROW(faxpage::DecodeData(Coding::kGroup4, data, 1, width, height, true),
                 faxpage::Error);
  }
  // An empty page is sound whatever the data.
  EXPECT_FALSE(faxpage::ValidateData(Coding::kGroup3, data, 1, 0, 10).damage.damaged);
}

}  // namespace
}  // namespace librarytest
