// faxpage info, --help, --version and usage errors, run as a process on crafted files.
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// Runs the built tool as a separate process and compares its exit status, standard output and
// standard error with exact text or a fixed beginning. GoogleTest makes a new fixture for each
// test, so SetUp writes a new two-page two.fax into a folder of its own. Run starts the tool with
// that folder, which is why the tests pass bare file names and expect the same bare names back in
// the output. The expected status is 0 for success, 1 for a file that cannot be read as fax pages
// and 2 for a wrong command line.
class ToolInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    PageRecipe standardG3;
    standardG3.width = 1728;
    standardG3.height = 1145;
    standardG3.compression = 0;
    standardG3.fineResolution = 0;
    // Compression and resolution keep the recipe's defaults here, which the listing tests expect
    // to read as Group 4 and fine (196 dpi).
    PageRecipe fineG4;
    fineG4.width = 1728;
    fineG4.height = 2292;
    // A page recorded with the second accepted signature and an extra block to step over.
    fineG4.signature2 = 0xC8;
    fineG4.extra = Bytes(40, 0x55);
    WriteBytes(dir.File("two.fax"), BuildFaxFile({standardG3, fineG4}));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  TempDir dir;
};

TEST_F(ToolInfo, ListsEveryPageAndTheTotal) {
  const ToolRun run = Run({"info", "two.fax"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "page 1: 1728 x 1145, Group 3, 204 x 98 dpi, standard\n"
            "page 2: 1728 x 2292, Group 4, 204 x 196 dpi, fine\n"
            "two.fax: 2 pages\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(ToolInfo, JsonIsOneObject) {
  const ToolRun run = Run({"info", "two.fax", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"file\": \"two.fax\", \"pages\": 2, \"page\": ["
            "{\"number\": 1, \"width\": 1728, \"height\": 1145, \"compression\": \"g3\", "
            "\"xdpi\": 204, \"ydpi\": 98}, "
            "{\"number\": 2, \"width\": 1728, \"height\": 2292, \"compression\": \"g4\", "
            "\"xdpi\": 204, \"ydpi\": 196}]}\n");
}

TEST_F(ToolInfo, JsonEscapesTheFileName) {
  std::filesystem::copy_file(dir.File("two.fax"), dir.File("a \"quoted\"\\name.fax"));
  const ToolRun run = Run({"info", "--json", "a \"quoted\"\\name.fax"});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at the start, so this is a "begins with" test. In the
  // JSON each quote and backslash of the name gains a backslash before it.
  EXPECT_EQ(run.out.rfind("{\"file\": \"a \\\"quoted\\\"\\\\name.fax\", \"pages\": 2", 0), 0u)
      << run.out;
}

// Runs command through the shell, in folder; its exit status.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit code. A shell that was killed or never started gives
  // -1, which no caller mistakes for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ToolInfo, JsonIsValidForAnyFileName) {
  // Each name, as bytes: what a real parser reads back must give the same bytes.
  const std::vector<std::string> names = {
      "plain.fax",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa0.fax",  // valid two-, three-, four-byte UTF-8
      "latin1-caf\xe9.fax",                             // not UTF-8
      "cut-\xe2\x82.fax",                               // a sequence cut short
      "overlong-\xc0\xaf.fax",                          // an overlong '/'
      "surrogate-\xed\xa0\x80.fax",                     // an encoded surrogate
      "beyond-\xf4\x90\x80\x80.fax",                    // past U+10FFFF
      "lone-\x80-\xff.fax",
      "quote\"back\\slash.fax",
      "tab\tnewline\nbell\x07"
      "del\x7f.fax",
  };
  // The last name is written as two adjacent literals because \x07 would otherwise take the "de"
  // of "del" as further hex digits; with no comma between them they make one name.
  for (const std::string& name : names) {
    std::filesystem::copy_file(dir.File("two.fax"), dir.File(name));
    const ToolRun run = Run({"info", "--json", name});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    // The output goes through a file with a fixed name, so the odd names under test never pass
    // through the shell and need no quoting there.
    WriteBytes(dir.File("out.json"), Bytes(run.out.begin(), run.out.end()));
    // With -e, jq exits non-zero when the expression is false, so the status covers the values as
    // well as the syntax. Its indexes start at 0, so .page[1] is page 2.
    const std::string json = "'" + dir.File("out.json") + "'";
    // jq reads it and finds the pages.
    EXPECT_EQ(Shell("jq -e '.pages == 2 and .page[1].ydpi == 196' " + json + " >/dev/null"), 0)
        << name << ": " << run.out;
    // Python's parser reads it, and os.fsencode gives back the name's exact bytes.
    const std::string back = "'" + dir.File("name.back") + "'";
    EXPECT_EQ(Shell("python3 -c 'import json, os, sys; "
                    "open(sys.argv[2], \"wb\").write(os.fsencode(json.load(open(sys.argv[1]))"
                    "[\"file\"]))' " +
                    json + " " + back),
              0)
        << name << ": " << run.out;
    const Bytes got = ReadBytes(dir.File("name.back"));
    EXPECT_EQ(std::string(got.begin(), got.end()), name) << run.out;
    std::filesystem::remove(dir.File(name));
  }
  // Outside valid UTF-8 the output is plain ASCII: each stray byte is \udcXX.
  std::filesystem::copy_file(dir.File("two.fax"), dir.File("x\xff\xc3.fax"));
  // c3 opens a two-byte sequence, but the "." after it cannot continue one, so both bytes count as
  // stray.
  const ToolRun run = Run({"info", "--json", "x\xff\xc3.fax"});
  EXPECT_EQ(run.out.rfind("{\"file\": \"x\\udcff\\udcc3.fax\", ", 0), 0u) << run.out;
}

TEST_F(ToolInfo, FileErrorsNameTheFileAndTheCause) {
  WriteBytes(dir.File("text.txt"), Bytes{'h', 'e', 'l', 'l', 'o'});
  WriteBytes(dir.File("empty.fax"), Bytes{});
  // A first header cut short.
  Bytes cut = BuildFaxFile({PageRecipe{}});
  cut.resize(100);
  WriteBytes(dir.File("cut.fax"), cut);
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"text.txt", "faxpage: text.txt: not a fax page file\n"},
                        Case{"empty.fax", "faxpage: empty.fax: not a fax page file\n"},
                        Case{"cut.fax", "faxpage: cut.fax: not a fax page file\n"},
                        Case{"missing.fax", "faxpage: missing.fax: No such file or directory\n"},
                        Case{"folder", "faxpage: folder: is a folder, not a file\n"}}) {
    const ToolRun run = Run({"info", c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    // The whole of standard error is compared, so an extra line or a changed prefix fails too.
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "") << c.file;
  }
}

TEST_F(ToolInfo, UsageErrorsExitWithTwo) {
  // The first case is a call with no arguments at all. new.fax and a.pbm don't exist, so status 2
  // rather than 1 in their cases shows that the command line is refused before a missing file is
  // reported.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"frobnicate"},
           {"info"},
           {"info", "two.fax", "-", "-"},
           {"info", "two.fax", "--jsn"},
           {"extract", "two.fax", "1"},
           {"extract", "two.fax", "1", "-o"},
           {"extract", "two.fax", "x-y", "-o", "p.png"},
           {"extract", "two.fax", "1", "-o", "p.jpg"},
           {"extract", "two.fax", "all", "-o", "p.png"},
           {"create", "new.fax"},
           {"create", "new.fax", "a.pbm", "--g3", "--g4"},
           {"add", "two.fax", "a.pbm", "--fine", "--standard"},
           {"add", "two.fax", "a.pbm", "--force"},
           {"delete", "two.fax"},
           {"delete", "two.fax", "0"},
           {"delete", "two.fax", "first"},
           {"thumbs", "two.fax"},
           {"thumbs", "two.fax", "-o", "sheet.tif"},
           {"check"},
       }) {
    const ToolRun run = Run(args);
    std::string line;
    for (const std::string& word : args) line += word + " ";
    EXPECT_EQ(run.status, 2) << line << "\n" << run.err;
    EXPECT_NE(run.err, "") << line;
    EXPECT_EQ(run.out, "") << line;
  }
  // All the cases ran in one folder, so this one look at the end shows that none left an output
  // such as p.png, new.fax or sheet.tif behind.
  EXPECT_EQ(FolderEntries(dir.path().string()), std::vector<std::string>{"two.fax"});
}

TEST_F(ToolInfo, HelpForTheToolAndEveryCommand) {
  const ToolRun tool = Run({"--help"});
  EXPECT_EQ(tool.status, 0);
  for (const char* command : {"info", "extract", "create", "add", "delete", "thumbs", "check"}) {
    // The space after the command keeps a longer word that merely begins with it from matching.
    EXPECT_NE(tool.out.find(std::string("faxpage ") + command + " "), std::string::npos) << command;
    const ToolRun help = Run({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: faxpage ") + command, 0), 0u) << help.out;
  }
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the beginning is compared, so a new version number doesn't break the test.
  EXPECT_EQ(version.out.rfind("faxpage ", 0), 0u);
}

}  // namespace
}  // namespace faxtest
