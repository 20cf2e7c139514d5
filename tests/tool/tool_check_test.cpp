// faxpage check on files whose chain of pages is wrong in a way that decoding every page does
// not show, and the deletion that such a file must not be damaged by. The files are kept in
// tests/regressions/, each named for its fault (the regression suite also replays them through
// the entry points).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

std::string Regression(const std::string& name) {
  return std::string(FAXPAGE_REGRESSIONS_DIR) + "/" + name + ".fax";
}

// Each file holds pages of 64 x 24, 96 x 32 and 48 x 20 pixels (at offsets 0, 296 and 775) as
// the tool encodes them in Group 4, then damaged as its name says.
TEST(ToolCheck, EveryFindingIsReportedWithExitStatus1) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // all of them in the report, in this order
  };
  const Case cases[] = {
      // Page 3 is gone, but the headers of pages 1 and 2 still count three pages.
      {"check-chain-ends-before-recorded-page-count",
       {"the page headers count 3 pages, but the chain of pages ends after page 2",
        "2 pages, 1 problem found"}},
      // The first byte of page 2's header is flipped: page 3's header follows the chain's end.
      {"check-page-header-after-chain-end",
       {"the page headers count 3 pages, but the chain of pages ends after page 1",
        "what looks like a page header lies at offset 775, 479 bytes behind the end of the chain "
        "of pages",
        "1 page, 2 problems found"}},
      // Page 2 records 10 bytes less data than it has (the last 7 hold codes of its rows, the
      // rest its end-of-page code); they follow the chain.
      {"check-page-data-run-past-data-size",
       {"page 2: its coded data run 7 bytes past their recorded size of 341 bytes",
        "2 pages, 1 problem found"}},
      {"delete-refused-moving-page-whose-data-run-past-its-size",
       {"page 3: its coded data run 7 bytes past their recorded size of 96 bytes",
        "3 pages, 1 problem found"}},
      // Page 2's thumbnail offset is one byte off.
      {"check-thumbnail-offset-disagrees",
       {"page 2: its thumbnail offset 776 disagrees with where its data end (775)",
        "3 pages, 1 problem found"}},
      // Page 2's data offset is four bytes off: the data decode wrong, and the offset says why.
      {"check-data-offset-disagrees",
       {"page 2: its data offset 428 disagrees with where its data begin (424)",
        "page 2: its thumbnail offset 775 disagrees with where its data end (779)",
        "1 of 3 pages damaged, 2 more problems found"}},
      // Page 2's extra block takes its end past 4 GiB.
      {"check-chain-past-4gib",
       {"page 2: its recorded sizes lead past 4 GiB, where 32-bit file positions end (to offset "
        "4294967360), and wrap around into page 1 (offset 64), so the next page cannot be found; "
        "the file is damaged there",
        "2 pages, 1 problem found"}},
      // Page 2's sizes wrap around to 64 bytes, so the next header would lie inside it.
      {"check-chain-not-running-forward",
       {"page 2: its recorded sizes add up to 64 bytes, less than its header, so the next page "
        "cannot be found; the file is damaged there",
        "2 pages, 1 problem found"}},
      // Page 2's extra size is negative: its sizes end it halfway through its data.
      {"check-page-sizes-end-inside-its-data",
       {"page 2: its recorded sizes end the page at offset 554, inside its own data (which run to "
        "offset 650)",
        "2 pages, 1 problem found"}},
      // Page 2's height is 0, over the data of a page 24 rows high.
      {"check-page-of-no-rows-over-data",
       {"page 2 is damaged: it is 0 rows high over 191 bytes of data, so none of them can be "
        "decoded",
        "1 of 2 pages damaged"}},
      // The file ends 5 bytes before page 2 does.
      {"check-last-page-cut-short",
       {"page 2 is damaged: 1 row from row 32 on could not be decoded and is left white",
        "page 2 is cut short: the file ends 5 bytes before the page's end",
        "1 of 2 pages damaged, 1 more problem found"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = std::string(c.file) + ".fax";
    const Bytes file = ReadBytes(Regression(c.file));
    WriteBytes(dir.File(name), file);
    const ToolRun run = RunTool({"check", name}, dir.path().string());
    EXPECT_EQ(run.status, 1) << c.file << "\n" << run.out;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = run.out.find(name + ": " + line + "\n", at);
      EXPECT_NE(found, std::string::npos) << c.file << ": no line\n  " << line << "\nin\n"
                                          << run.out;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(ReadBytes(dir.File(name)), file) << c.file;
  }
}

// The issue's own case at full size: a sparse file whose page 2 starts just below 4 GiB and
// ends beyond it, with page 3 written where it would follow, past 4 GiB. 32-bit positions
// cannot reach page 3, and check says so instead of reporting two good pages.
TEST(ToolCheck, AChainPast4GiBIsReported) {
  constexpr std::uint64_t kSecond = 0xFFFFFF00;
  constexpr std::uint32_t kSecondData = 0x200;
  TempDir dir;
  PageRecipe first;
  first.extraSizeField = static_cast<std::uint32_t>(kSecond - kPageHeaderSize - first.data.size());
  first.pageCount = 3;
  WriteBytes(dir.File("big.fax"), BuildFaxFile({first}));
  PageRecipe second;
  second.dataSizeField = kSecondData;
  PageRecipe third;
  std::filesystem::resize_file(dir.File("big.fax"), kSecond + 128 + kSecondData + 128 + 8);
  {
    std::fstream out(dir.File("big.fax"), std::ios::binary | std::ios::in | std::ios::out);
    const PageHeader headers[2] = {BuildHeader(second, static_cast<std::uint32_t>(kSecond), 3),
                                   BuildHeader(third, 0, 3)};
    out.seekp(static_cast<std::streamoff>(kSecond));
    out.write(reinterpret_cast<const char*>(&headers[0]), sizeof headers[0]);
    out.seekp(static_cast<std::streamoff>(kSecond + 128 + kSecondData));
    out.write(reinterpret_cast<const char*>(&headers[1]), sizeof headers[1]);
    ASSERT_TRUE(out);
  }
  const ToolRun run = RunTool({"check", "big.fax"}, dir.path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("big.fax: the page headers count 3 pages, but the chain of pages ends "
                         "after page 2\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("big.fax: page 2: its recorded sizes lead past 4 GiB, where 32-bit file "
                         "positions end (to offset 4294967680), and wrap around into page 1 "
                         "(offset 384), so the next page cannot be found; the file is damaged "
                         "there\n"),
            std::string::npos)
      << run.out;
}

// Page 3 records 10 bytes less data than its codes take. Deleting a page in front of it would
// move it without them: refused, the file untouched. Deleting page 3 itself is fine.
TEST(ToolCheck, DeleteRefusesToMoveAPageWhoseDataRunPastItsSize) {
  const Bytes file =
      ReadBytes(Regression("delete-refused-moving-page-whose-data-run-past-its-size"));
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"delete", "f.fax", "1"},
           {"delete", "f.fax", "2"},
           {"delete", "f.fax", "1,2"},
           {"delete", "f.fax", "2", "--in-place"},
       }) {
    WriteBytes(dir.File("f.fax"), file);
    const auto entries = FolderEntries(dir.path().string());
    const ToolRun run = RunTool(args, dir.path().string());
    EXPECT_EQ(run.status, 1) << args[2];
    EXPECT_EQ(run.err.rfind("faxpage: f.fax: page 3's coded data run 7 bytes past their "
                            "recorded size, beyond the end of the page; deleting page ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(ReadBytes(dir.File("f.fax")), file) << args[2];
    EXPECT_EQ(FolderEntries(dir.path().string()), entries) << args[2];
  }
  // The same from standard input: nothing goes to standard output.
  const ToolRun filter = RunToolWithInput({"delete", "-", "1"}, dir.path().string(),
                                          std::string(file.begin(), file.end()));
  EXPECT_EQ(filter.status, 1);
  EXPECT_EQ(filter.out, "");
  EXPECT_EQ(filter.err.rfind("faxpage: (standard input): page 3's coded data run 7 bytes past ", 0),
            0u)
      << filter.err;

  WriteBytes(dir.File("f.fax"), file);
  const ToolRun run = RunTool({"delete", "f.fax", "3"}, dir.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool({"check", "f.fax"}, dir.path().string()).out, "f.fax: 2 pages, no damage\n");
  // Page 3 (at 775) is gone with the codes that ran on behind the chain; only the last three
  // bytes, its end-of-page code, which the decoder never needed, stay as bytes that are no page.
  const Bytes after = ReadBytes(dir.File("f.fax"));
  ASSERT_EQ(after.size(), file.size());
  EXPECT_TRUE(std::all_of(after.begin() + 775, after.end() - 3, [](auto b) { return b == 0; }));
  EXPECT_TRUE(std::equal(after.end() - 3, after.end(), file.end() - 3));
}

// Page 2 records 10 bytes less data than it has, and the 10 bytes as its extra block: its codes
// run past the recorded size but stay inside the page, which a move carries whole. check tells,
// and deleting page 1 moves page 2 undamaged.
TEST(ToolCheck, DeleteMovesAPageWhoseDataRunOnlyIntoItsOwnBody) {
  TempDir dir;
  WriteBytes(dir.File("f.fax"),
             ReadBytes(Regression("delete-allowed-page-data-run-into-its-extra-block")));
  const ToolRun check = RunTool({"check", "f.fax"}, dir.path().string());
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("f.fax: page 2: its coded data run 7 bytes past their recorded size"),
            std::string::npos)
      << check.out;
  ASSERT_EQ(RunTool({"extract", "f.fax", "2", "-o", "before.pbm"}, dir.path().string()).status, 0);
  const ToolRun run = RunTool({"delete", "f.fax", "1"}, dir.path().string());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(RunTool({"extract", "f.fax", "1", "-o", "after.pbm"}, dir.path().string()).status, 0);
  EXPECT_EQ(ReadBytes(dir.File("after.pbm")), ReadBytes(dir.File("before.pbm")));
}

}  // namespace
}  // namespace faxtest
