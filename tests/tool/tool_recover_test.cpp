// faxpage recover run as a process on damaged copies of real multi-page files made with the
// tool: for each kind of damage the pages that come back, their pixels against the original
// pages, the exit status, that the new file passes check and that the damaged file is left
// as it was.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "faxpage/faxpage.h"
#include "host/little_endian.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

constexpr int kWidth = 1728;
constexpr int kHeight = 400;
// Three pages give the damaged middle page a sound neighbour on both sides, from which a search
// can start again and a lost geometry can be taken.
constexpr int kPages = 3;

// A PBM page with a pattern of its own: short black runs that move from row to row.
void WritePbm(const std::string& path, int seed) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << kWidth << " " << kHeight << "\n";
  // One packed row, 216 bytes for 1728 pixels. A set bit is black in PBM, so a zeroed row is
  // white.
  std::string row(kWidth / 8, '\0');
  for (int y = 0; y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    // Here x counts bytes, not pixels. Row 0 of seed 1 starts at 13 and goes on at 50, 87, 124,
    // 161 and 198. The start is at most 49, so no row stays empty, and it moves with the row and
    // the seed, which makes rows and pages differ from one another.
    for (int x = (y * 7 + seed * 13) % 50; x < kWidth / 8; x += 37)
      row[static_cast<std::size_t>(x)] = static_cast<char>((x + y) % 3 != 0 ? 0xF0 : 0x3C);
    out << row;
  }
}

// The damage done to the original's bytes, given where its pages start.
enum class Damage {
  kMiddleSignature,      // the first byte of page 2's header flipped
  kMiddleSizes,          // page 2's data size 500 bytes too large
  kMiddleSizesSmall,     // page 2's data size 300 bytes too small
  kMiddleHeaderZeroed,   // page 2's header zeroed: its geometry only from its neighbours
  kMiddlePageDestroyed,  // page 2's header zeroed and its data overwritten with random bytes
  kGarbageInserted,      // 768 bytes that are no page between pages 2 and 3
  kBytesDropped,         // 7 bytes dropped from the middle of page 2's data
  kLastPageCut,          // the file cut in the middle of page 3's data
  kNothing,              // random bytes only
};

// One kind of damage with all that is expected of the result. The lists number pages as they stand
// in the new file; origin leads from there to the original. In the case with page 2 destroyed,
// identical is {1, 2} and origin {1, 3}, so page 2 of the new file is compared with page 3 of the
// original.
struct RecoverCase {
  const char* name;
  Damage damage;
  faxpage::Coding coding;
  // 0 when all pages came back whole, 1 when a page or some rows were lost. The complete flag of
  // the JSON report is expected to agree with it.
  int exitStatus;
  // Zero means that no new file may be written at all.
  int pages;                     // pages in the new file
  std::vector<int> identical;    // pages (1-based) whose pixels equal the original's
  std::vector<int> keptBytes;    // pages whose compressed data are the original's, byte for byte
  std::vector<int> partial;      // pages whose top rows equal the original's, the rest lost
  const char* warning;           // a text the summary must show
  std::vector<int> origin = {};  // the original page of each page of the new file; empty: the
                                 // same numbers
};

// gtest finds this function by its name and the argument's type and uses it to show the parameter;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const RecoverCase& c, std::ostream* os) {
  *os << c.name;
}

// The bytes come in by value, so the caller's data stay as they were. The positions belong to the
// undamaged file, and since each case makes a single change, none of them is used after bytes have
// moved. The page list must have at least three entries.
Bytes Damaged(Bytes b, const std::vector<faxpage::PageInfo>& pages, Damage damage) {
  const faxpage::PageInfo& two = pages[1];
  const faxpage::PageInfo& three = pages[2];
  switch (damage) {
    case Damage::kMiddleSignature:
      // Flipping all eight bits guarantees a changed byte, whatever value it had.
      b[two.position] ^= 0xFF;
      break;
    case Damage::kMiddleSizes:
      // The size is a 32-bit little-endian number 116 bytes into the page header. Too large a
      // value makes the page's data seem to reach into page 3; the data themselves are not
      // touched, so the page can come back whole.
      StoreLe32(&b[two.position + 116], LoadLe32(&b[two.position + 116]) + 500);
      break;
    case Damage::kMiddleSizesSmall:
      // The opposite error: the recorded size ends inside the page's own data. The real size has
      // to be above 300, or the unsigned subtraction would wrap round to a huge number.
      StoreLe32(&b[two.position + 116], LoadLe32(&b[two.position + 116]) - 300);
      break;
    case Damage::kMiddleHeaderZeroed:
      // Clears the 128 bytes of the header and nothing behind them, so the compressed data are
      // still there to be found.
      std::fill_n(b.begin() + two.position, 128, 0);
      break;
    case Damage::kMiddlePageDestroyed: {
      std::fill_n(b.begin() + two.position, 128, 0);
      // A fixed seed gives the same bytes on each run; the sequence of mt19937 is laid down by the
      // C++ standard, so it is also the same with other libraries.
      std::mt19937 random(5);
      // Runs up to the header of page 3, so whatever lies between page 2's compressed data and the
      // next page is overwritten too.
      for (std::size_t i = two.dataOffset; i < three.position; ++i)
        b[i] = static_cast<std::uint8_t>(random());
      break;
    }
    case Damage::kGarbageInserted: {
      Bytes garbage(768);
      // Counts up in steps of 7 and wraps at 256, which gives a varied but repeatable pattern.
      for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7);
      // Page 3 keeps its contents and moves 768 bytes further on, so what the file records about
      // its place no longer fits.
      b.insert(b.begin() + three.position, garbage.begin(), garbage.end());
      break;
    }
    case Damage::kBytesDropped: {
      // The middle of the data, so the first half still decodes. The drop also pulls page 3
      // forward by 7 bytes, and the size in page 2's header is then 7 too large.
      const std::size_t at = two.dataOffset + two.dataSize / 2;
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() + static_cast<std::ptrdiff_t>(at + 7));
      break;
    }
    case Damage::kLastPageCut:
      // The header of page 3 survives and promises twice the data that is left.
      b.resize(three.dataOffset + three.dataSize / 2);
      break;
    case Damage::kNothing: {
      std::mt19937 random(3);
      // The length stays the same while headers and data are all replaced, so nothing is left to
      // find.
      for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
      break;
    }
  }
  return b;
}

// Compares single pixels, so the unused bits at the end of a row cannot cause a difference.
// Heights are not compared: the caller passes a row count that both images must reach.
bool SameRows(const faxpage::Bitmap& a, const faxpage::Bitmap& b, int rows) {
  if (a.width != b.width) return false;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

class ToolRecover : public ::testing::TestWithParam<RecoverCase> {};

// The path of each case: make a sound file with the tool, damage a copy of it, recover the copy,
// then hold the new file against the original page by page.
TEST_P(ToolRecover, GetsThePagesBack) {
  const RecoverCase& c = GetParam();
  TempDir dir;
  const std::string cwd = dir.path().string();
  // The output name and coding come first, the page images are appended in the loop below. They
  // are named relative to the working directory, while the test itself writes them by full path.
  std::vector<std::string> create = {"create", "original.fax",
                                     c.coding == faxpage::Coding::kGroup4 ? "--g4" : "--g3"};
  for (int i = 0; i < kPages; ++i) {
    WritePbm(dir.File("p" + std::to_string(i) + ".pbm"), i);
    create.push_back("p" + std::to_string(i) + ".pbm");
  }
  const ToolRun made = RunTool(create, cwd);
  ASSERT_EQ(made.status, 0) << made.err;
  // Opened from the sound file, which stays untouched beside the damaged copy. It supplies the
  // positions for the damage now and the pixels and data for the comparison at the end.
  const faxpage::FaxFile original = faxpage::FaxFile::Open(dir.File("original.fax"));
  ASSERT_EQ(original.size(), static_cast<std::size_t>(kPages));
  const Bytes broken = Damaged(ReadBytes(dir.File("original.fax")), original.pages(), c.damage);
  WriteBytes(dir.File("broken.fax"), broken);

  const ToolRun run =
      RunTool({"recover", "broken.fax", "-o", "fixed.fax", "--report", "report.json"}, cwd);
  EXPECT_EQ(run.status, c.exitStatus) << run.err;
  // Recovery must read its input without repairing it in place.
  EXPECT_EQ(ReadBytes(dir.File("broken.fax")), broken) << "the damaged file was changed";
  EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "report.json"));
  // The report is valid JSON with the totals of the summary.
  const std::string query = "jq -e '.recovered == " + std::to_string(c.pages) +
                            " and (.pages | length) == " + std::to_string(c.pages) +
                            " and .complete == " + (c.exitStatus == 0 ? "true" : "false") + "' '" +
                            dir.File("report.json") + "' >/dev/null";
  const int jq = std::system(query.c_str());
  // std::system returns a wait status, so it is unpacked before it is compared.
  EXPECT_TRUE(WIFEXITED(jq) && WEXITSTATUS(jq) == 0) << ReadText(dir.File("report.json"));
  // With no page found the tool has to say so and leave no empty fax file behind. The checks after
  // this block would have no file to open.
  if (c.pages == 0) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixed.fax"));
    EXPECT_NE(run.err.find("no page could be recovered"), std::string::npos) << run.err;
    return;
  }
  // The tool's own check must find nothing wrong, also when rows were lost: what was saved is
  // written as a sound page, not copied with its damage.
  const ToolRun check = RunTool({"check", "fixed.fax"}, cwd);
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  const faxpage::FaxFile fixed = faxpage::FaxFile::Open(dir.File("fixed.fax"));
  // An ASSERT, as the loop below uses the page count as an index limit.
  ASSERT_EQ(fixed.size(), static_cast<std::size_t>(c.pages));
  // The page chain must run through to the end of the file, with no bytes left over behind the
  // last page.
  EXPECT_TRUE(fixed.chain().clean());
  EXPECT_EQ(fixed.chain().bytesAfterChain, 0u);
  for (int n = 1; n <= c.pages; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    // Index of the original page. With origin {1, 3}, page n = 2 gives i = 1, origin[1] = 3 and so
    // index 2. Without an origin list both files number their pages alike.
    const std::size_t from = c.origin.empty() ? i : static_cast<std::size_t>(c.origin[i] - 1);
    const faxpage::DecodedPage got = fixed.Decode(i);
    const faxpage::DecodedPage want = original.Decode(from);
    EXPECT_FALSE(got.damage.damaged) << "page " << n;
    // The page count stored with each page has to be that of the new file: 2, not 3, after page 2
    // was destroyed.
    EXPECT_EQ(fixed.page(i).recordedPages, c.pages) << "page " << n;
    // Holds for pages with lost rows as well: they keep the full height of the original.
    EXPECT_EQ(got.image.height, want.image.height) << "page " << n;
    if (Contains(c.identical, n)) {
      EXPECT_TRUE(SameRows(got.image, want.image, kHeight)) << "page " << n;
    }
    if (Contains(c.keptBytes, n)) {
      // Sound pages are carried over without being decoded and coded anew, so data and thumbnail
      // must match exactly. A page whose header was damaged is left out of this list in the cases
      // below and is held to its pixels alone.
      EXPECT_EQ(fixed.ReadData(i), original.ReadData(from)) << "page " << n;
      EXPECT_EQ(fixed.ReadThumbnail(i), original.ReadThumbnail(from)) << "page " << n;
    }
    if (Contains(c.partial, n)) {
      // The damage lies in the second half of the data: the first quarter of the rows came
      // before it, and rows at the bottom were lost.
      EXPECT_TRUE(SameRows(got.image, want.image, kHeight / 4)) << "page " << n;
      // Makes sure the damage really cost rows; otherwise the case would not test a partial
      // recovery.
      EXPECT_FALSE(SameRows(got.image, want.image, kHeight)) << "page " << n;
    }
    // Every thumbnail is the one an encoder makes of the page's pixels.
    faxpage::EncodedPage reduced;
    faxpage::ReduceThumbnail(got.image, fixed.page(i).width, reduced);
    EXPECT_EQ(fixed.ReadThumbnail(i), reduced.thumbnail) << "page " << n;
  }
}

// For the cases in which all three pages come back. Where garbage lies between pages it also
// serves as the list of pages with unchanged bytes, since no page was harmed there.
const std::vector<int> kAll = {1, 2, 3};

// Values follow the order of the fields in RecoverCase, and origin is given just where a page is
// missing. Damage to a header or stray bytes between pages cost nothing and expect status 0; lost
// data expect status 1, even if all three pages are present. The last argument names each test
// after its case, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Damage, ToolRecover,
    ::testing::Values(RecoverCase{"g4_middle_signature",
                                  Damage::kMiddleSignature,
                                  faxpage::Coding::kGroup4,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "page 2 (bytes"},
                      RecoverCase{"g3_middle_signature",
                                  Damage::kMiddleSignature,
                                  faxpage::Coding::kGroup3,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "its header is damaged"},
                      RecoverCase{"g4_middle_sizes",
                                  Damage::kMiddleSizes,
                                  faxpage::Coding::kGroup4,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "its header records"},
                      RecoverCase{"g3_middle_sizes_small",
                                  Damage::kMiddleSizesSmall,
                                  faxpage::Coding::kGroup3,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "its header records"},
                      RecoverCase{"g4_middle_header_zeroed",
                                  Damage::kMiddleHeaderZeroed,
                                  faxpage::Coding::kGroup4,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "(the page before)"},
                      RecoverCase{"g3_middle_header_zeroed",
                                  Damage::kMiddleHeaderZeroed,
                                  faxpage::Coding::kGroup3,
                                  0,
                                  3,
                                  kAll,
                                  {1, 3},
                                  {},
                                  "(the page before)"},
                      RecoverCase{"g4_middle_page_destroyed",
                                  Damage::kMiddlePageDestroyed,
                                  faxpage::Coding::kGroup4,
                                  1,
                                  2,
                                  {1, 2},
                                  {1, 2},
                                  {},
                                  "lost: bytes where a page should be",
                                  {1, 3}},
                      RecoverCase{"g4_garbage_inserted",
                                  Damage::kGarbageInserted,
                                  faxpage::Coding::kGroup4,
                                  0,
                                  3,
                                  kAll,
                                  kAll,
                                  {},
                                  "skipped: bytes that hold no page"},
                      RecoverCase{"g3_garbage_inserted",
                                  Damage::kGarbageInserted,
                                  faxpage::Coding::kGroup3,
                                  0,
                                  3,
                                  kAll,
                                  kAll,
                                  {},
                                  "3 pages found, 3 recovered, 0 lost"},
                      RecoverCase{"g4_bytes_dropped",
                                  Damage::kBytesDropped,
                                  faxpage::Coding::kGroup4,
                                  1,
                                  3,
                                  {1, 3},
                                  {1, 3},
                                  {2},
                                  "3 recovered, 0 lost, 1 page with rows lost"},
                      RecoverCase{"g4_last_page_cut",
                                  Damage::kLastPageCut,
                                  faxpage::Coding::kGroup4,
                                  1,
                                  3,
                                  {1, 2},
                                  {1, 2},
                                  {3},
                                  "3 recovered, 0 lost, 1 page with rows lost"},
                      RecoverCase{"g3_last_page_cut",
                                  Damage::kLastPageCut,
                                  faxpage::Coding::kGroup3,
                                  1,
                                  3,
                                  {1, 2},
                                  {1, 2},
                                  {3},
                                  "3 recovered, 0 lost, 1 page with rows lost"},
                      RecoverCase{"nothing_recoverable",
                                  Damage::kNothing,
                                  faxpage::Coding::kGroup4,
                                  1,
                                  0,
                                  {},
                                  {},
                                  {},
                                  "0 recovered"}),
    [](const ::testing::TestParamInfo<RecoverCase>& info) { return std::string(info.param.name); });

// A letter page, 1728 x 2200: a white margin of 100 rows, 1000 rows of the same vertical
// stripes, then lines of short marks broken by white bands. In Group 4 a row like the one above
// it is coded as a run of 1 bits, and from anywhere inside such a run the data decode as white
// rows for a while: a data offset gone stale that points there decodes its first rows too.
void WriteLetterPbm(const std::string& path, int seed) {
  constexpr int kLetterHeight = 2200;
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << kWidth << " " << kLetterHeight << "\n";
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string row(kWidth / 8, '\0');
  for (int y = 0; y < kLetterHeight; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    if (y >= 100 && y < 1100) {
      for (std::size_t x = static_cast<std::size_t>(seed); x < row.size(); x += 10)
        row[x] = static_cast<char>(0xF0);
    } else if (y >= 1100 && (y / 40) % 3 != 2) {
      for (int k = 0; k < 30; ++k) row[random() % row.size()] = static_cast<char>(random() & 0xFF);
    }
    out << row;
  }
}

// The damage done to a four-page Group 4 letter.
enum class LetterDamage {
  kDroppedInPage2Early,  // 500 bytes dropped a third into page 2's data
  kDroppedInPage2Late,   // 500 bytes dropped two thirds into page 2's data
  kDroppedInPage1,       // 500 bytes dropped halfway into page 1's data
  kPage2WidthFlipped,    // page 2's recorded width 1728 turned into 1744
};

struct LetterCase {
  const char* name;
  LetterDamage damage;
  int exitStatus;
  std::vector<int> keptBytes;  // pages whose data come back byte for byte (and pixel for pixel)
  int cut;                     // the page that lost rows to the damage, 0 for none
  const char* warning;         // a text the summary must show
};

void PrintTo(const LetterCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolRecoverLetter : public ::testing::TestWithParam<LetterCase> {};

// Bytes dropped inside a page shift every page behind it, whose headers then record stale data
// offsets; a width flipped in a Group 4 header makes its data undecodable as recorded. Every
// page the damage did not touch comes back exactly: its data byte for byte, its pixels those
// of the original; the damaged page keeps the rows in front of the damage.
TEST_P(ToolRecoverLetter, PagesTheDamageDidNotTouchComeBackExactly) {
  const LetterCase& c = GetParam();
  TempDir dir;
  const std::string cwd = dir.path().string();
  std::vector<std::string> create = {"create", "original.fax", "--g4", "--fine"};
  for (int i = 0; i < 4; ++i) {
    WriteLetterPbm(dir.File("l" + std::to_string(i) + ".pbm"), i);
    create.push_back("l" + std::to_string(i) + ".pbm");
  }
  const ToolRun made = RunTool(create, cwd);
  ASSERT_EQ(made.status, 0) << made.err;
  const faxpage::FaxFile original = faxpage::FaxFile::Open(dir.File("original.fax"));
  ASSERT_EQ(original.size(), 4u);
  Bytes bytes = ReadBytes(dir.File("original.fax"));
  auto drop = [&](const faxpage::PageInfo& page, std::size_t part, std::size_t parts) {
    const std::size_t at = page.dataOffset + page.dataSize * part / parts;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 500));
  };
  switch (c.damage) {
    case LetterDamage::kDroppedInPage2Early:
      drop(original.page(1), 1, 3);
      break;
    case LetterDamage::kDroppedInPage2Late:
      drop(original.page(1), 2, 3);
      break;
    case LetterDamage::kDroppedInPage1:
      drop(original.page(0), 1, 2);
      break;
    case LetterDamage::kPage2WidthFlipped:
      StoreLe16(&bytes[original.page(1).position + 3], 1744);
      break;
  }
  WriteBytes(dir.File("broken.fax"), bytes);

  const ToolRun run =
      RunTool({"recover", "broken.fax", "-o", "fixed.fax", "--report", "report.json"}, cwd);
  EXPECT_EQ(run.status, c.exitStatus) << run.err;
  EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
  const std::string query =
      "jq -e '.recovered == 4 and .lost == 0 and ([.pages[] | .rowsLost > 0] "
      "| map(select(.)) | length) == " +
      std::to_string(c.cut == 0 ? 0 : 1) + "' '" + dir.File("report.json") + "' >/dev/null";
  const int jq = std::system(query.c_str());
  EXPECT_TRUE(WIFEXITED(jq) && WEXITSTATUS(jq) == 0) << ReadText(dir.File("report.json"));
  const faxpage::FaxFile fixed = faxpage::FaxFile::Open(dir.File("fixed.fax"));
  ASSERT_EQ(fixed.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const int n = static_cast<int>(i) + 1;
    const faxpage::DecodedPage got = fixed.Decode(i);
    const faxpage::DecodedPage want = original.Decode(i);
    EXPECT_FALSE(got.damage.damaged) << "page " << n;
    ASSERT_EQ(got.image.height, want.image.height) << "page " << n;
    if (n == c.cut) {
      // The rows in front of the damage (the white margin at least) are the original's.
      EXPECT_TRUE(SameRows(got.image, want.image, 100)) << "page " << n;
      EXPECT_FALSE(SameRows(got.image, want.image, want.image.height)) << "page " << n;
      continue;
    }
    EXPECT_TRUE(SameRows(got.image, want.image, want.image.height)) << "page " << n;
    if (Contains(c.keptBytes, n)) {
      EXPECT_EQ(fixed.ReadData(i), original.ReadData(i)) << "page " << n;
      EXPECT_EQ(fixed.ReadThumbnail(i), original.ReadThumbnail(i)) << "page " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, ToolRecoverLetter,
                         ::testing::Values(LetterCase{"dropped_in_page2_early",
                                                      LetterDamage::kDroppedInPage2Early,
                                                      1,
                                                      {1, 3, 4},
                                                      2,
                                                      "4 recovered, 0 lost, 1 page with rows lost"},
                                           LetterCase{"dropped_in_page2_late",
                                                      LetterDamage::kDroppedInPage2Late,
                                                      1,
                                                      {1, 3, 4},
                                                      2,
                                                      "4 recovered, 0 lost, 1 page with rows lost"},
                                           LetterCase{"dropped_in_page1",
                                                      LetterDamage::kDroppedInPage1,
                                                      1,
                                                      {2, 3, 4},
                                                      1,
                                                      "4 recovered, 0 lost, 1 page with rows lost"},
                                           LetterCase{"page2_width_flipped",
                                                      LetterDamage::kPage2WidthFlipped,
                                                      0,
                                                      {1, 3, 4},
                                                      0,
                                                      "its header records a width of 1744"}),
                         [](const ::testing::TestParamInfo<LetterCase>& info) {
                           return std::string(info.param.name);
                         });

// Sparse files of gigabytes cost no disk; where the file system cannot make them, the tests
// that need them are skipped.
bool Sparse(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 &&
         static_cast<std::uint64_t>(status.st_blocks) * 512 < (std::uint64_t{64} << 20);
}

// A copy that inserted 4 GiB of zeros behind page 1 shifted page 2 past 4 GiB, where the
// format's positions end: recover searches the whole file, in windows of a page, so that it
// needs the memory of a page, not of the file (it runs in 300 MB of address space), and gives
// back both pages intact with the file's true size in its report.
TEST(ToolRecoverLarge, APageBehind4GiBComesBackWithTheMemoryOfAPage) {
  TempDir dir;
  const std::string cwd = dir.path().string();
  WritePbm(dir.File("a.pbm"), 1);
  WritePbm(dir.File("b.pbm"), 2);
  ASSERT_EQ(RunTool({"create", "original.fax", "--g4", "a.pbm", "b.pbm"}, cwd).status, 0);
  const faxpage::FaxFile original = faxpage::FaxFile::Open(dir.File("original.fax"));
  const Bytes bytes = ReadBytes(dir.File("original.fax"));
  const std::uint32_t second = original.page(1).position;
  const std::uint64_t shifted = (std::uint64_t{1} << 32) + 4421 - (bytes.size() - second);
  {
    std::ofstream out(dir.File("shifted.fax"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), second);
    out.seekp(static_cast<std::streamoff>(shifted));
    out.write(reinterpret_cast<const char*>(bytes.data() + second),
              static_cast<std::streamsize>(bytes.size() - second));
  }
  const std::uint64_t size = shifted + (bytes.size() - second);
  ASSERT_EQ(std::filesystem::file_size(dir.File("shifted.fax")), size);
  if (!Sparse(dir.File("shifted.fax"))) GTEST_SKIP() << "the file system makes no sparse files";

  const std::vector<std::string> args = {"recover",   "shifted.fax", "-o",
                                         "fixed.fax", "--report",    "report.json"};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const ToolRun run = RunTool(args, cwd);  // an address-space limit stops a sanitized program
#else
  const ToolRun run = RunToolInAddressSpace(300'000'000, args, cwd);
#endif
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string query = "jq -e '.size == " + std::to_string(size) +
                            " and .complete and .pages[1].begin == " + std::to_string(shifted) +
                            " and ([.pages[].status] == [\"intact\", \"intact\"])' '" +
                            dir.File("report.json") + "' >/dev/null";
  const int jq = std::system(query.c_str());
  EXPECT_TRUE(WIFEXITED(jq) && WEXITSTATUS(jq) == 0) << ReadText(dir.File("report.json"));
  const faxpage::FaxFile fixed = faxpage::FaxFile::Open(dir.File("fixed.fax"));
  ASSERT_EQ(fixed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fixed.ReadData(i), original.ReadData(i)) << "page " << i + 1;
    EXPECT_EQ(fixed.ReadThumbnail(i), original.ReadThumbnail(i)) << "page " << i + 1;
  }
}

// The largest page Group 4 can be written at, 65520 x 65535, whose first rows alternate black
// and white pixels (8 of them take far more than a narrow fax page's rows): its header is
// intact, so it comes back intact, the new file byte for byte the original.
TEST(ToolRecoverLarge, TheLargestGroup4PageComesBackIntact) {
  TempDir dir;
  const std::string cwd = dir.path().string();
  constexpr int kLargestWidth = 65520;
  constexpr int kLargestHeight = 65535;
  {
    std::ofstream out(dir.File("largest.pbm"), std::ios::binary);
    const std::string header =
        "P4\n" + std::to_string(kLargestWidth) + " " + std::to_string(kLargestHeight) + "\n";
    out << header;
    for (int y = 0; y < 16; ++y) out << std::string(kLargestWidth / 8, y % 2 == 0 ? 0x55 : 0xAA);
    // The white rows below are a hole of the sparse file.
    out.seekp(static_cast<std::streamoff>(header.size() +
                                          std::uint64_t{kLargestWidth} / 8 * kLargestHeight - 1));
    out.put('\0');
  }
  const ToolRun made =
      RunTool({"create", "largest.fax", "--g4", "--fine", "--no-scale", "largest.pbm"}, cwd);
  ASSERT_EQ(made.status, 0) << made.err;
  std::filesystem::remove(dir.File("largest.pbm"));
  const faxpage::FaxFile original = faxpage::FaxFile::Open(dir.File("largest.fax"));
  ASSERT_EQ(original.page(0).width, kLargestWidth);
  ASSERT_EQ(original.page(0).height, kLargestHeight);

  const ToolRun run =
      RunTool({"recover", "largest.fax", "-o", "fixed.fax", "--report", "report.json"}, cwd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("page 1 (bytes 0 to"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("recovered intact"), std::string::npos) << run.err;
  const int jq = std::system(
      ("jq -e '.pages[0].status == \"intact\"' '" + dir.File("report.json") + "' >/dev/null")
          .c_str());
  EXPECT_TRUE(WIFEXITED(jq) && WEXITSTATUS(jq) == 0) << ReadText(dir.File("report.json"));
  EXPECT_EQ(ReadBytes(dir.File("fixed.fax")), ReadBytes(dir.File("largest.fax")));
}

// Usage mistakes exit with status 2 and write nothing; the damaged file is never replaced.
TEST(ToolRecoverUsage, RefusesToWriteOverTheDamagedFile) {
  TempDir dir;
  const std::string cwd = dir.path().string();
  // The contents are no fax file, so a call that got past the check of its arguments would not end
  // with status 2 for that reason; the bytes just have to be recognizable afterwards.
  WriteBytes(dir.File("broken.fax"), Bytes(300, 0x55));
  const Bytes before = ReadBytes(dir.File("broken.fax"));
  // In order: no output named, no input, two inputs, the input as output, the same file spelled
  // with another path, the report on top of the input, and both outputs sent to standard output,
  // where they would mix. The ./ case shows that comparing the names as text is not enough.
  const std::vector<std::vector<std::string>> calls = {
      {"recover", "broken.fax"},
      {"recover", "-o", "fixed.fax"},
      {"recover", "broken.fax", "other.fax", "-o", "fixed.fax"},
      {"recover", "broken.fax", "-o", "broken.fax"},
      {"recover", "broken.fax", "-o", "./broken.fax"},
      {"recover", "broken.fax", "-o", "fixed.fax", "--report", "broken.fax"},
      {"recover", "broken.fax", "-o", "-", "--report", "-"}};
  for (const auto& args : calls) {
    const ToolRun run = RunTool(args, cwd);
    EXPECT_EQ(run.status, 2) << args.size() << run.err;
    // Checked after each call and not once at the end, so a failure points to the call that
    // changed the file.
    EXPECT_EQ(ReadBytes(dir.File("broken.fax")), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixed.fax"));
  }
  // This call is well formed and fails on the file itself, hence status 1 instead of 2, with the
  // name of the file in the message.
  const ToolRun missing = RunTool({"recover", "missing.fax", "-o", "fixed.fax"}, cwd);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.fax"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace faxtest
