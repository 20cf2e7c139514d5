// The exit statuses of faxpage, one table through the built tool: 0 for success, 2 for any
// malformed command line (checked before a file is touched), 1 for a well-formed request
// that the files cannot satisfy. Every failure prints its cause and leaves the folder as it
// was.
#include <gtest/gtest.h>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// Builds a page 64 pixels wide by setting every pixel of rows 0, 4, 8 and so on, then has the
// libtiff helper encode it as Group 4. A height of 40 gives ten stripes, the last on row 36, while
// 41 and 42 give eleven, the last on row 40. The data is a real coded image, so extract and check
// have something to decode.
PageRecipe StripedPage(int height) {
  BitPage page = BitPage::White(64, height);
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < 64; ++x) page.Set(x, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

// One row of the table: the words after the program name, and the exit status they must give. Rows
// with status 2 carry no cause, since the wording of those messages is not pinned here.
struct Case {
  std::vector<std::string> args;
  int status;
  // For failures: the cause, as printed on standard error (or, for check, standard output).
  const char* cause = "";
};

// Joins the words with spaces to label a failed expectation, so {"info", "three.fax"} reads
// "faxpage info three.fax". Nothing is quoted, and the result is never run.
std::string Line(const std::vector<std::string>& args) {
  std::string line = "faxpage";
  for (const std::string& word : args) line += " " + word;
  return line;
}

// The whole table runs inside one test, so its rows share a single fixture and a single folder.
// WriteFiles is what keeps one row from seeing the results of another.
class ToolExitStatus : public ::testing::Test {
 protected:
  // The files every case starts from.
  void WriteFiles() {
    // Outputs of the row before must go too, not just the inputs: a new.fax left by one create row
    // would make the next one fail, because create refuses an existing file without --force.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    // Rows that name pages 4, 5, 7 or 9 rely on there being exactly three pages here, and so does
    // the message "the file has 3 pages".
    WriteBytes(dir.File("three.fax"),
               BuildFaxFile({StripedPage(40), StripedPage(41), StripedPage(42)}));
    // With a single page, "all" may go to one PNG, and deleting page 1 is refused because no page
    // would be left.
    WriteBytes(dir.File("one.fax"), BuildFaxFile({StripedPage(40)}));
    // The second page loses the latter half of its coded data while the first stays whole, hence
    // "1 of 2 pages damaged". Extracting page 2 still exits 0, and fails only with --strict.
    PageRecipe cut = StripedPage(40);
    cut.data.resize(cut.data.size() / 2);
    WriteBytes(dir.File("damaged.fax"), BuildFaxFile({StripedPage(40), cut}));
    WriteBytes(dir.File("note.txt"), Bytes{'n', 'o', 't', 'e', '\n'});
    // The plain text form of PBM: 8 pixels by 2 rows, each pixel written as a digit.
    const std::string pbm = "P1\n8 2\n10101010\n01010101\n";
    WriteBytes(dir.File("image.pbm"), Bytes(pbm.begin(), pbm.end()));
  }
  // The tool runs inside the folder, so rows use bare file names and the expected messages hold no
  // temporary path.
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  TempDir dir;
};

// Each row goes through the same steps: fresh files, a listing of the folder, one run of the tool,
// then the checks that its expected status calls for. Rows may therefore stand in any order.
TEST_F(ToolExitStatus, Table) {
  // The names missing.fax, missing.pbm, new.fax and nofolder must stay out of WriteFiles, because
  // rows depend on their absence.
  const std::vector<Case> cases = {
      // Success.
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"info", "three.fax"}, 0},
      {{"info", "three.fax", "one.fax", "--json"}, 0},
      {{"check", "three.fax", "one.fax", "--json"}, 0},
      {{"extract", "--help"}, 0},
      {{"extract", "three.fax", "3", "-o", "p.pbm"}, 0},
      {{"extract", "three.fax", "1-last", "-o", "p-%d.pbm"}, 0},
      {{"extract", "one.fax", "all", "-o", "p.png"}, 0},  // "all" is one page here
      {{"extract", "damaged.fax", "2", "-o", "p.pbm"}, 0},
      {{"create", "new.fax", "image.pbm"}, 0},
      {{"add", "three.fax", "image.pbm"}, 0},
      {{"delete", "three.fax", "2"}, 0},
      {{"delete", "three.fax", "1,3"}, 0},
      {{"thumbs", "three.fax", "-o", "sheet.png"}, 0},
      {{"check", "three.fax"}, 0},
      {{"extract", "three.fax", "1-last", "-o", "p-%03d.pbm"}, 0},
      {{"extract", "three.fax", "2-", "-o", "p-%d.pbm"}, 0},  // open range: 2 to the last
      {{"delete", "three.fax", "2-"}, 0},
      {{"extract", "three.fax", "all", "-o", "-", "--format", "tif"}, 0},
      {{"create", "new.fax", "three.fax", "one.fax"}, 0},
      {{"-q", "check", "three.fax"}, 0},
      {{"convert", "three.fax", "-o", "%f.pdf"}, 0},

      // Malformed command lines.
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"--frobnicate"}, 2},
      {{"info"}, 2},
      {{"info", "-", "-"}, 2},
      {{"info", "three.fax", "--jsn"}, 2},
      {{"extract", "three.fax", "1"}, 2},
      {{"extract", "three.fax", "1", "-o"}, 2},
      {{"extract", "three.fax", "0", "-o", "p.pbm"}, 2},
      {{"extract", "three.fax", "0-2", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "3-1", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "last-1", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "1,,2", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "1-2-3", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "-2", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "-", "-o", "p.tif"}, 2},
      {{"extract", "three.fax", "x-y", "-o", "p.pbm"}, 2},
      {{"extract", "three.fax", "1234567890", "-o", "p.pbm"}, 2},
      {{"extract", "three.fax", "1", "-o", "p.jpg"}, 2},
      {{"extract", "three.fax", "all", "-o", "p.png"}, 2},    // three pages, one PNG
      {{"extract", "missing.fax", "3-1", "-o", "p.tif"}, 2},  // before the file is opened
      {{"create", "new.fax"}, 2},
      {{"create", "new.fax", "image.pbm", "--g3", "--g4"}, 2},
      {{"add", "three.fax", "image.pbm", "--fine", "--standard"}, 2},
      {{"add", "three.fax", "image.pbm", "--force"}, 2},
      {{"delete", "three.fax"}, 2},
      {{"delete", "three.fax", "0"}, 2},
      {{"delete", "three.fax", "3-1"}, 2},
      {{"delete", "three.fax", "first"}, 2},
      {{"thumbs", "three.fax"}, 2},
      {{"thumbs", "three.fax", "-o", "sheet.tif"}, 2},
      {{"check"}, 2},
      {{"extract", "three.fax", "1", "-o", "p-%s.pbm"}, 2},
      {{"extract", "three.fax", "1", "-o", "50%.pbm"}, 2},
      {{"extract", "three.fax", "1", "-o", "-"}, 2},  // standard output needs --format
      {{"extract", "three.fax", "1", "-o", "p.pbm", "--format", "jpg"}, 2},
      {{"extract", "three.fax", "1", "--output"}, 2},
      {{"extract", "three.fax", "1", "-o", "p.pbm", "--strict=yes"}, 2},
      {{"create", "new.fax", "image.pbm", "--f"}, 2},  // --fine or --force
      {{"check", "-", "-"}, 2},
      {{"add", "-", "-"}, 2},
      {{"convert", "three.fax"}, 2},
      {{"convert", "three.fax", "-o", "x-%q.pdf"}, 2},
      {{"check", "-j", "0", "three.fax"}, 2},

      // Well-formed requests the files cannot satisfy.
      {{"info", "missing.fax"}, 1, "faxpage: missing.fax: No such file or directory\n"},
      {{"info", "note.txt"}, 1, "faxpage: note.txt: not a fax page file\n"},
      {{"info", "note.txt", "three.fax"}, 1, "faxpage: note.txt: not a fax page file\n"},
      {{"check", "--json", "missing.fax"}, 1, "{\"file\": \"missing.fax\", \"ok\": false"},
      {{"extract", "three.fax", "7", "-o", "p.pbm"},
       1,
       "faxpage: three.fax: page 7 does not exist (the file has 3 pages)\n"},
      {{"extract", "three.fax", "2-9", "-o", "p.tif"}, 1, "page 9 does not exist"},
      {{"extract", "three.fax", "4-last", "-o", "p.tif"}, 1, "page 4 does not exist"},
      {{"extract", "three.fax", "4-", "-o", "p.tif"}, 1, "page 4 does not exist"},
      {{"extract", "missing.fax", "1", "-o", "p.pbm"}, 1, "faxpage: missing.fax: No such file"},
      {{"extract", "damaged.fax", "2", "-o", "p.pbm", "--strict"}, 1, "page 2 is damaged"},
      {{"extract", "three.fax", "1", "-o", "nofolder/p.pbm"}, 1, "faxpage: nofolder/p.pbm: "},
      {{"create", "one.fax", "image.pbm"},
       1,
       "faxpage: one.fax: the file already exists"},  // exists, no --force
      {{"create", "new.fax", "missing.pbm"}, 1, "faxpage: missing.pbm: "},
      {{"create", "new.fax", "note.txt"}, 1, "faxpage: note.txt: "},
      {{"add", "note.txt", "image.pbm"}, 1, "faxpage: note.txt: not a fax page file\n"},
      {{"delete", "three.fax", "7"}, 1, "faxpage: three.fax: page 7 does not exist"},
      {{"delete", "three.fax", "2,5"}, 1, "faxpage: three.fax: page 5 does not exist"},
      {{"delete", "one.fax", "1"}, 1, "faxpage: one.fax: page 1 is the only page"},
      {{"delete", "three.fax", "all"}, 1, "faxpage: three.fax: these are all the pages"},
      {{"delete", "missing.fax", "1"}, 1, "faxpage: missing.fax: No such file"},
      {{"thumbs", "note.txt", "-o", "sheet.png"}, 1, "faxpage: note.txt: not a fax page file\n"},
      {{"check", "damaged.fax"}, 1, "damaged.fax: 1 of 2 pages damaged\n"},
      {{"check", "three.fax", "missing.fax"}, 1, "faxpage: missing.fax: No such file"},
      {{"convert", "missing.fax", "-o", "%f.pdf"}, 1, "faxpage: missing.fax: No such file"},
  };
  for (const Case& c : cases) {
    // Needed before every row, as successful ones edit the files: once "delete three.fax 2" has
    // run, two pages are left, and the next row's "1,3" would name a page that is gone.
    WriteFiles();
    // Taken after the files are written and before the tool starts, so any difference later comes
    // from the run itself.
    const std::vector<std::string> before = FolderEntries(dir.path().string());
    const ToolRun run = Run(c.args);
    // An expectation rather than an assertion, so one wrong row does not hide the results of those
    // after it.
    EXPECT_EQ(run.status, c.status) << Line(c.args) << "\n" << run.err;
    if (c.status == 2) {
      EXPECT_NE(run.err, "") << Line(c.args);
      EXPECT_EQ(run.out, "") << Line(c.args);
    }
    if (c.status == 1) {
      // Both streams are searched because check reports damage on standard output. The cause may
      // be any part of the text, so "page 9 does not exist" matches without the file name before
      // it.
      EXPECT_NE((run.err + run.out).find(c.cause), std::string::npos) << Line(c.args) << "\n"
                                                                      << run.err;
    }
    if (c.status != 0) {
      // Catches a partly written output or a working copy left by a failed run. Names are compared
      // here, not contents. Successful rows are exempt, since many of them create files such as
      // p.pbm.
      EXPECT_EQ(FolderEntries(dir.path().string()), before) << Line(c.args);
    }
  }
}

}  // namespace
}  // namespace faxtest
