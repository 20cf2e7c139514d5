// The command-line conventions of faxpage, run as a process: options in the forms getopt_long
// accepts and anywhere among the other words, "--" before names that start with "-", and
// --quiet for scripts.
#include <gtest/gtest.h>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// A page with a black frame, coded by libtiff's Group 4 encoder.
PageRecipe FramedPage() {
  BitPage page = BitPage::White(64, 40);
  // The frame lies on the outermost pixels, columns 0 and 63 and rows 0 and 39, so every row holds
  // some black.
  for (int x = 0; x < 64; ++x) page.Set(x, 0), page.Set(x, 39);
  for (int y = 0; y < 40; ++y) page.Set(0, y), page.Set(63, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

// Each test starts with two.fax, two identical framed pages, in the folder where Run starts the
// tool. Line only joins the words of a command for failure messages.
class ToolOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("two.fax"), BuildFaxFile({FramedPage(), FramedPage()}));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  static std::string Line(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& word : args) line += word + " ";
    return line;
  }
  TempDir dir;
};

TEST_F(ToolOptions, ValuesInEveryGetoptLongForm) {
  // All rows ask for the same thing, page 1 into out.pbm, so one check serves them all. In
  // -qoout.pbm, q takes no value, so o is read next and the rest of the word becomes its value.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"extract", "two.fax", "1", "-oout.pbm"},
           {"extract", "two.fax", "1", "-o", "out.pbm"},
           {"extract", "two.fax", "1", "--output=out.pbm"},
           {"extract", "two.fax", "1", "--output", "out.pbm"},
           {"extract", "two.fax", "1", "--out=out.pbm"},  // an unambiguous prefix
           {"extract", "-o", "out.pbm", "two.fax", "1"},  // options before the names
           {"extract", "two.fax", "-o", "out.pbm", "1"},
           {"extract", "two.fax", "1", "-qo", "out.pbm"},  // grouped short options
           {"extract", "two.fax", "1", "-qoout.pbm"},
           {"-q", "extract", "two.fax", "1", "-o", "out.pbm"},  // --quiet before the command
       }) {
    // Without this, the file left by the row before would satisfy the existence check below. On
    // the first round there is nothing to remove, which is not an error.
    std::filesystem::remove(dir.File("out.pbm"));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 0) << Line(args) << "\n" << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("out.pbm"))) << Line(args);
  }
}

TEST_F(ToolOptions, DoubleDashEndsTheOptions) {
  std::filesystem::copy_file(dir.File("two.fax"), dir.File("-dash.fax"));
  const ToolRun named = Run({"info", "--", "-dash.fax"});
  EXPECT_EQ(named.status, 0) << named.err;
  // Cuts out the last line: the search starts before the final newline and finds the one that ends
  // the line above. For "a\nb\n" it starts at index 2, finds 1 and keeps "b\n". With a single
  // line, npos + 1 wraps to 0 and keeps everything.
  EXPECT_EQ(named.out.substr(named.out.rfind('\n', named.out.size() - 2) + 1),
            "-dash.fax: 2 pages\n");
  // Without "--" the name is taken for an option.
  const ToolRun unnamed = Run({"info", "-dash.fax"});
  // The word is read as a group of short options, so the message names its first letter, d.
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("unknown option -d"), std::string::npos) << unnamed.err;
  // An output name that starts with "-", after "--".
  const ToolRun out = Run({"extract", "two.fax", "-o", "-page.pbm", "--", "2"});
  // The option -o takes the next word as its value even though it starts with a dash; the "--"
  // here only precedes the page number.
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("-page.pbm")));
}

TEST_F(ToolOptions, MalformedOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The prefix --f is ambiguous because create knows both --force and --fine. In -qx the q is
  // accepted, and only x is reported.
  for (const Case& c : std::vector<Case>{
           {{"info", "two.fax", "--json=yes"}, "option --json takes no value"},
           {{"info", "two.fax", "-x"}, "unknown option -x"},
           {{"info", "two.fax", "--jsn"}, "unknown option --jsn"},
           {{"create", "new.fax", "a.pbm", "--f"}, "option --f is ambiguous"},
           {{"extract", "two.fax", "1", "-o"}, "option -o needs a value"},
           {{"extract", "two.fax", "1", "--output"}, "option --output needs a value"},
           {{"thumbs", "two.fax", "-qx"}, "unknown option -x"},
       }) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << Line(c.args);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Line(c.args) << "\n" << run.err;
    // The leading newline requires the usage text to start on its own line, after the message.
    EXPECT_NE(run.err.find("\nusage: faxpage "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(FolderEntries(dir.path().string()), std::vector<std::string>{"two.fax"});
}

TEST_F(ToolOptions, QuietLeavesOnlyErrors) {
  // A page cut short: the Group 4 data of the first rows only.
  PageRecipe cut = FramedPage();
  // The header still records all 40 rows, so the decoder runs out of data before the last one.
  cut.data.resize(cut.data.size() / 2);
  WriteBytes(dir.File("cut.fax"), BuildFaxFile({FramedPage(), cut}));

  // This run shows that the damaged page does cause a warning; without it, the silence of the
  // quiet run would prove nothing.
  const ToolRun warned = Run({"extract", "cut.fax", "2", "-o", "p.pbm"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("warning"), std::string::npos);
  const ToolRun quiet = Run({"extract", "cut.fax", "2", "-o", "p.pbm", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  // One damaged file among good ones is enough for status 1, and with -q that status is all a
  // script gets. Extracting the same page counts as success.
  const ToolRun check = Run({"check", "-q", "two.fax", "cut.fax"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "");
  const ToolRun good = Run({"check", "--quiet", "two.fax"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out + good.err, "");

  // Errors are still printed.
  const ToolRun missing = Run({"-q", "check", "missing.fax"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "faxpage: missing.fax: No such file or directory\n");
}

}  // namespace
}  // namespace faxtest
