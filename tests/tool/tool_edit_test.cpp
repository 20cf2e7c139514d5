// The commands that change fax page files, run as a process: delete on crafted files, and the
// errors of create, add and delete, each leaving the file byte for byte as it was and no
// working copy behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// Three pages told apart by their heights, with bodies of different lengths.
std::vector<PageRecipe> ThreePages() {
  std::vector<PageRecipe> pages(3);
  for (int i = 0; i < 3; ++i) {
    pages[i].width = 1728;
    pages[i].height = static_cast<std::uint16_t>(100 + i);
    pages[i].data = Bytes(static_cast<std::size_t>(50 + 30 * i), static_cast<std::uint8_t>(i + 1));
  }
  return pages;
}

class ToolEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("three.fax"), BuildFaxFile(ThreePages()));
    WriteBytes(dir.File("one.fax"), BuildFaxFile({PageRecipe{}}));
    WriteBytes(dir.File("note.txt"), Bytes{'n', 'o', 't', 'e', '\n'});
    WriteBytes(dir.File("broken.pbm"), Bytes{'P', '4', '\n', '8', ' ', '8', '\n', 0});
  }
  ToolRun Run(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return RunTool(args, dir.path().string(), env);
  }
  // The heights of the file's pages as info --json reports them, e.g. "100 102 ".
  std::string Heights(const std::string& file) {
    const std::string json = Run({"info", file, "--json"}).out;
    const std::string key = "\"height\": ";
    std::string heights;
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
      heights += json.substr(at + key.size(), json.find(',', at) - at - key.size()) + " ";
    }
    return heights;
  }
  TempDir dir;
};

TEST_F(ToolEdit, DeleteRemovesThePageNamed) {
  struct Case {
    const char* page;
    const char* heights;
  };
  for (const Case& c : {Case{"1", "101 102 "}, Case{"2", "100 102 "}, Case{"3", "100 101 "},
                        Case{"last", "100 101 "}}) {
    WriteBytes(dir.File("work.fax"), BuildFaxFile(ThreePages()));
    const ToolRun run = Run({"delete", "work.fax", c.page});
    EXPECT_EQ(run.status, 0) << c.page << ": " << run.err;
    EXPECT_EQ(Heights("work.fax"), c.heights) << c.page;
    EXPECT_NE(Run({"info", "work.fax"}).out.find("work.fax: 2 pages"), std::string::npos);
  }
}

// "100 102 " for pages of heights 100 and 102, as Heights prints them.
std::string HeightsOf(const std::vector<PageRecipe>& pages) {
  std::string heights;
  for (const PageRecipe& page : pages) heights += std::to_string(page.height) + " ";
  return heights;
}

TEST_F(ToolEdit, DeleteRemovesEveryPageOfAList) {
  // Seven pages told apart by their heights and bodies.
  std::vector<PageRecipe> seven(7);
  for (int i = 0; i < 7; ++i) {
    seven[i].height = static_cast<std::uint16_t>(100 + i);
    seven[i].data = Bytes(static_cast<std::size_t>(20 + 9 * i), static_cast<std::uint8_t>(i + 1));
  }
  struct Case {
    const char* pages;
    std::vector<int> kept;  // indexes into seven
  };
  for (const Case& c : {Case{"2,4-6", {0, 2, 6}}, Case{"last,1", {1, 2, 3, 4, 5}},
                        Case{"6,2,2,6", {0, 2, 3, 4, 6}}, Case{"1-3,5-last", {3}}}) {
    for (const bool inPlace : {false, true}) {
      WriteBytes(dir.File("seven.fax"), BuildFaxFile(seven));
      std::vector<std::string> args = {"delete", "seven.fax", c.pages};
      if (inPlace) args.push_back("--in-place");
      const ToolRun run = Run(args);
      ASSERT_EQ(run.status, 0) << c.pages << ": " << run.err;
      std::vector<PageRecipe> kept;
      for (const int i : c.kept) kept.push_back(seven[i]);
      // The chain is what a file of the kept pages alone would be, byte for byte (the file
      // may keep bytes past the chain's end).
      const Bytes expected = BuildFaxFile(kept);
      Bytes got = ReadBytes(dir.File("seven.fax"));
      ASSERT_GE(got.size(), expected.size()) << c.pages;
      got.resize(expected.size());
      EXPECT_EQ(got, expected) << c.pages << (inPlace ? " --in-place" : "");
      EXPECT_EQ(Heights("seven.fax"), HeightsOf(kept)) << c.pages;
    }
  }
  EXPECT_EQ(
      FolderEntries(dir.path().string()),
      (std::vector<std::string>{"broken.pbm", "note.txt", "one.fax", "seven.fax", "three.fax"}));
}

TEST_F(ToolEdit, DeleteInPlaceChangesTheFileItself) {
  struct stat before {};
  ::stat(dir.File("three.fax").c_str(), &before);
  const ToolRun run = Run({"delete", "three.fax", "2", "--in-place"});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat after {};
  ::stat(dir.File("three.fax").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(Heights("three.fax"), "100 102 ");
}

TEST_F(ToolEdit, DeleteReplacesTheFileAndKeepsItsPermissions) {
  ::chmod(dir.File("three.fax").c_str(), 0640);
  struct stat before {};
  ::stat(dir.File("three.fax").c_str(), &before);
  ASSERT_EQ(Run({"delete", "three.fax", "1"}).status, 0);
  struct stat after {};
  ::stat(dir.File("three.fax").c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Every refused edit: exit status 1, the cause on standard error, the file unchanged.
TEST_F(ToolEdit, RefusedEditsLeaveTheFileAsItWas) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"delete", "three.fax", "7"},
       "three.fax",
       "faxpage: three.fax: page 7 does not exist (the file has 3 pages)\n"},
      {{"delete", "one.fax", "1"},
       "one.fax",
       "faxpage: one.fax: page 1 is the only page; the file would be left without pages\n"},
      {{"delete", "one.fax", "last"},
       "one.fax",
       "faxpage: one.fax: page 1 is the only page; the file would be left without pages\n"},
      {{"delete", "note.txt", "1"}, "note.txt", "faxpage: note.txt: not a fax page file\n"},
      {{"create", "three.fax", "broken.pbm"},
       "three.fax",
       "faxpage: three.fax: the file already exists (use --force to replace it)\n"},
      {{"create", "three.fax", "broken.pbm", "--force"},
       "three.fax",
       "faxpage: broken.pbm: PBM data ends before the last row\n"},
      {{"add", "three.fax", "broken.pbm"},
       "three.fax",
       "faxpage: broken.pbm: PBM data ends before the last row\n"},
      {{"add", "three.fax", "note.txt"},
       "three.fax",
       "faxpage: note.txt: not a PBM, PGM, PPM, PAM, PNG, TIFF, PDF or PostScript image\n"},
      {{"add", "three.fax", "absent.png"},
       "three.fax",
       "faxpage: absent.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Bytes before = ReadBytes(dir.File(c.file));
    const auto entries = FolderEntries(dir.path().string());
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(ReadBytes(dir.File(c.file)), before) << c.message;
    EXPECT_EQ(FolderEntries(dir.path().string()), entries) << c.message;
  }
}

TEST_F(ToolEdit, DeleteOfAMissingFileCreatesNothing) {
  const ToolRun run = Run({"delete", "absent.fax", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "faxpage: absent.fax: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent.fax"));
}

TEST_F(ToolEdit, AnotherProcessHoldingTheLockStopsTheEdit) {
  const Bytes before = ReadBytes(dir.File("three.fax"));
  const int fd = ::open(dir.File("three.fax").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"delete", "three.fax", "2"}, {"delete", "three.fax", "2", "--in-place"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "faxpage: three.fax: the file is being changed by another faxpage process\n");
  }
  ::close(fd);
  EXPECT_EQ(ReadBytes(dir.File("three.fax")), before);
  EXPECT_EQ(Run({"delete", "three.fax", "2"}).status, 0);
}

// A write of the page move comes back short in the middle of the deletion: the working copy
// is left half moved, but the original is never touched.
TEST_F(ToolEdit, FailureInTheMiddleOfADeleteLeavesTheOriginalIntact) {
  const Bytes before = ReadBytes(dir.File("three.fax"));
  const auto entries = FolderEntries(dir.path().string());
  for (const char* fault : {"write:1:short", "write:2:short", "write:3"}) {
    const ToolRun run =
        RunToolOverTestKernel({"delete", "three.fax", "1"}, dir.path().string(), fault);
    EXPECT_EQ(run.status, 1) << fault;
    EXPECT_EQ(run.err.rfind("faxpage: three.fax: deleting page 1: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("three.fax")), before) << fault;
    EXPECT_EQ(FolderEntries(dir.path().string()), entries) << fault;
  }
  const ToolRun run =
      RunToolOverTestKernel({"delete", "three.fax", "1"}, dir.path().string(), "write:1:short");
  EXPECT_NE(run.err.find("a write to the file came back short"), std::string::npos) << run.err;
  // In place there is no copy to fall back on, but the failure is still reported as one.
  const ToolRun inPlace = RunToolOverTestKernel({"delete", "three.fax", "1", "--in-place"},
                                                dir.path().string(), "write:2:short");
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_EQ(inPlace.err,
            "faxpage: three.fax: deleting page 1: moving page 2 failed: a write to the file came "
            "back short\n");
}

TEST_F(ToolEdit, EditsFollowASymbolicLink) {
  std::filesystem::create_symlink("three.fax", dir.path() / "link.fax");
  ASSERT_EQ(Run({"delete", "link.fax", "3"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.fax"));
  EXPECT_EQ(Heights("three.fax"), "100 101 ");
}

}  // namespace
}  // namespace faxtest
