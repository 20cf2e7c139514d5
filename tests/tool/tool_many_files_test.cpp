// info and check over several files, as tiffinfo and identify take them: a file that fails is
// reported and the others still listed; with --json one object per file on a line of its own
// (JSON Lines), check's naming every problem by page, kind, rows and bytes, so that a script
// needs no prose. And a file whose first header is destroyed: check names the recover command
// that gets its pages back, and the pages it names are the pages recover writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

PageRecipe StripedPage(int width, int height) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 2) page.Set(x, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

std::string Regression(const std::string& name) {
  return std::string(FAXPAGE_REGRESSIONS_DIR) + "/" + name + ".fax";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ToolManyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("one.fax"), BuildFaxFile({StripedPage(64, 20)}));
    WriteBytes(dir.File("two.fax"), BuildFaxFile({StripedPage(64, 20), StripedPage(96, 30)}));
    WriteBytes(dir.File("note.txt"), Bytes{'n', 'o', 't', 'e', '\n'});
    // Page 2's data cut to a third: its rows from some row on are lost.
    cut_ = {StripedPage(64, 40), StripedPage(64, 40)};
    cut_[1].data.resize(cut_[1].data.size() / 3);
    WriteBytes(dir.File("damaged.fax"), BuildFaxFile(cut_));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  TempDir dir;
  std::vector<PageRecipe> cut_;
};

TEST_F(ToolManyFiles, InfoListsEveryFileAndGoesOnPastOneThatFails) {
  const ToolRun text = Run({"info", "one.fax", "note.txt", "two.fax"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "faxpage: note.txt: not a fax page file\n");
  EXPECT_EQ(Lines(text.out), (std::vector<std::string>{
                                 "page 1: 64 x 20, Group 4, 204 x 196 dpi, fine",
                                 "one.fax: 1 page",
                                 "page 1: 64 x 20, Group 4, 204 x 196 dpi, fine",
                                 "page 2: 96 x 30, Group 4, 204 x 196 dpi, fine",
                                 "two.fax: 2 pages",
                             }));

  // One object a line, each the object info --json prints for its file alone.
  const ToolRun json = Run({"info", "--json", "one.fax", "missing.fax", "two.fax"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "faxpage: missing.fax: No such file or directory\n");
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  EXPECT_EQ(lines[0] + "\n", Run({"info", "--json", "one.fax"}).out);
  EXPECT_EQ(lines[1] + "\n", Run({"info", "--json", "two.fax"}).out);

  // A file named twice is listed twice; standard input only once.
  EXPECT_EQ(Lines(Run({"info", "one.fax", "one.fax"}).out).size(), 4u);
  EXPECT_EQ(Run({"info", "-", "-"}).status, 2);
}

TEST_F(ToolManyFiles, CheckJsonNamesEveryProblemByPageKindRowsAndBytes) {
  const std::vector<std::uint32_t> at = PagePositions(cut_);
  const std::uint64_t data2 = at[1] + 128;
  const ToolRun run =
      Run({"check", "--json", "-j", "2", "one.fax", "damaged.fax", "missing.fax",
           Regression("check-page-data-run-past-data-size"),
           Regression("check-page-header-after-chain-end"), Regression("check-last-page-cut-short"),
           Regression("check-chain-not-running-forward")});
  EXPECT_EQ(run.status, 1);
  // Errors go to standard error as without --json; the report is the JSON alone.
  EXPECT_EQ(run.err, "faxpage: missing.fax: No such file or directory\n");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0],
            "{\"file\": \"one.fax\", \"ok\": true, \"pages\": 1, \"damaged\": 0, "
            "\"problems\": []}");
  // The damaged page: its rows as decoding gives them, and its data as recorded.
  const std::string damaged = lines[1];
  EXPECT_EQ(
      damaged.rfind("{\"file\": \"damaged.fax\", \"ok\": false, \"pages\": 2, \"damaged\": 1, "
                    "\"problems\": [{\"page\": 2, \"kind\": \"damaged\", \"rows\": {\"first\": ",
                    0),
      0u)
      << damaged;
  EXPECT_NE(damaged.find("\"bytes\": {\"begin\": " + std::to_string(data2) +
                         ", \"end\": " + std::to_string(data2 + cut_[1].data.size()) +
                         "}, \"message\": \"page 2 is damaged: "),
            std::string::npos)
      << damaged;
  EXPECT_EQ(lines[2],
            "{\"file\": \"missing.fax\", \"ok\": false, \"error\": \"No such file or "
            "directory\"}");
  const std::string dir = std::string(FAXPAGE_REGRESSIONS_DIR) + "/";
  // Page 2's data run 7 bytes past their recorded 341: those bytes.
  EXPECT_EQ(lines[3],
            "{\"file\": \"" + dir +
                "check-page-data-run-past-data-size.fax\", \"ok\": false, \"pages\": 2, "
                "\"damaged\": 0, \"problems\": [{\"page\": 2, \"kind\": \"data-overrun\", "
                "\"bytes\": {\"begin\": 765, \"end\": 772}, \"message\": \"page 2: its coded data "
                "run 7 bytes past their recorded size of 341 bytes\"}]}");
  // Findings about the file as a whole have no page; a stray header is its 128 bytes.
  EXPECT_EQ(lines[4],
            "{\"file\": \"" + dir +
                "check-page-header-after-chain-end.fax\", \"ok\": false, \"pages\": 1, "
                "\"damaged\": 0, \"problems\": [{\"page\": null, \"kind\": \"page-count\", "
                "\"message\": \"the page headers count 3 pages, but the chain of pages ends after "
                "page 1\"}, {\"page\": null, \"kind\": \"stray-header\", \"bytes\": {\"begin\": "
                "775, \"end\": 903}, \"message\": \"what looks like a page header lies at offset "
                "775, 479 bytes behind the end of the chain of pages\"}]}");
  EXPECT_NE(lines[5].find("{\"page\": 2, \"kind\": \"cut-short\", \"bytes\": {\"begin\": 296, "
                          "\"end\": 775}"),
            std::string::npos)
      << lines[5];
  // A header whose sizes do not run forward: the chain breaks at that header.
  EXPECT_NE(lines[6].find("{\"page\": 2, \"kind\": \"chain-break\", \"bytes\": {\"begin\": 296, "
                          "\"end\": 424}"),
            std::string::npos)
      << lines[6];

  // Every line is JSON that a real parser reads.
  WriteBytes(this->dir.File("out.jsonl"), Bytes(run.out.begin(), run.out.end()));
  const std::string parse =
      "python3 -c 'import json, sys; [json.loads(l) for l in open(sys.argv[1])]' '" +
      this->dir.File("out.jsonl") + "'";
  EXPECT_EQ(std::system(parse.c_str()), 0);
  // -q prints no report, JSON included.
  const ToolRun quiet = Run({"-q", "check", "--json", "damaged.fax"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
}

TEST_F(ToolManyFiles, CheckNamesTheRecoverCommandForAFileWhoseFirstHeaderIsGone) {
  std::vector<PageRecipe> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(StripedPage(1728, 60 + i));
  Bytes bytes = BuildFaxFile(pages);
  for (int i = 0; i < 128; ++i) bytes[i] = 0;
  WriteBytes(dir.File("zeroed.fax"), bytes);
  WriteBytes(dir.File("-dash.fax"), bytes);

  const ToolRun text = Run({"check", "zeroed.fax", "note.txt"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err,
            "faxpage: zeroed.fax: not a fax page file: it does not start with a page header, but "
            "`faxpage recover zeroed.fax -o FIXED` finds 4 pages in it\n"
            "faxpage: note.txt: not a fax page file\n");
  EXPECT_EQ(text.out, "");
  const ToolRun json = Run({"check", "--json", "zeroed.fax", "note.txt"});
  EXPECT_EQ(Lines(json.out),
            (std::vector<std::string>{
                "{\"file\": \"zeroed.fax\", \"ok\": false, \"error\": \"not a fax page file: it "
                "does not start with a page header, but `faxpage recover zeroed.fax -o FIXED` "
                "finds 4 pages in it\", \"recoverablePages\": 4}",
                "{\"file\": \"note.txt\", \"ok\": false, \"error\": \"not a fax page file\"}"}));
  // The command named works as written, on a name starting with - too.
  const ToolRun dash = Run({"check", "--", "-dash.fax"});
  EXPECT_NE(dash.err.find("`faxpage recover -o FIXED -- -dash.fax` finds 4 pages"),
            std::string::npos)
      << dash.err;
  EXPECT_EQ(Run({"recover", "-o", "fixed.fax", "--", "-dash.fax"}).status, 0);
  EXPECT_EQ(Run({"info", "fixed.fax"}).out.find("fixed.fax: 4 pages\n") != std::string::npos, true);
  EXPECT_EQ(Run({"check", "fixed.fax"}).status, 0);
}

}  // namespace
}  // namespace faxtest
