// What an edit must keep for the user, run as a process on real files: a deleted page leaves no
// byte behind; replacing a file keeps its mode, owner, group and hard links, and a file the user
// may not write is refused; a signal in the middle of an edit removes the hidden copy.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// A page whose data bytes are random, so that finding them in a file means they are still
// there. Each page is a different length.
PageRecipe RandomDataPage(unsigned seed) {
  PageRecipe page;
  page.width = 1728;
  page.height = static_cast<std::uint16_t>(100 + seed);
  page.data.resize(200 + 40 * seed);
  std::mt19937 random(seed);
  for (std::uint8_t& byte : page.data) byte = static_cast<std::uint8_t>(random());
  page.thumbRowBytes = 3;
  page.thumbRows = 2;
  page.thumbnail = Bytes(6, static_cast<std::uint8_t>(0x10 * seed));
  return page;
}

std::vector<PageRecipe> ThreeRandomPages() {
  return {RandomDataPage(1), RandomDataPage(2), RandomDataPage(3)};
}

bool Contains(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes that are no page, as an interrupted edit or another program may leave behind a chain.
const Bytes kTrailingBytes = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'g', 'e'};

TEST(ToolDeleteClears, NoByteOfTheDeletedPageStays) {
  struct Case {
    const char* pages;
    std::vector<int> deleted;  // indexes of the pages removed, the last first
  };
  for (const Case& c : {Case{"2", {1}}, Case{"last", {2}}, Case{"1,3", {2, 0}}}) {
    for (const char* mode : {"copy", "--in-place"}) {
      for (const bool trailing : {false, true}) {
        const std::string name =
            std::string(c.pages) + " " + mode + (trailing ? " with trailing bytes" : "");
        TempDir dir;
        std::vector<PageRecipe> pages = ThreeRandomPages();
        const Bytes file = BuildFaxFile(pages);
        WriteBytes(dir.File("f.fax"), trailing ? Concat(file, kTrailingBytes) : file);
        std::vector<std::string> args = {"delete", "f.fax", c.pages};
        if (std::string(mode) != "copy") args.push_back(mode);
        const ToolRun run = RunTool(args, dir.path().string());
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;

        const Bytes after = ReadBytes(dir.File("f.fax"));
        for (const int deleted : c.deleted) {
          EXPECT_FALSE(Contains(after, pages[deleted].data)) << name;
          pages.erase(pages.begin() + deleted);
        }
        // The pages that stay, counted anew, and the file ends where they end; bytes that were
        // no pages stay where they were, with zeros up to the old end of the chain.
        Bytes expected = BuildFaxFile(pages);
        if (trailing) {
          expected.resize(file.size(), 0);
          expected = Concat(expected, kTrailingBytes);
        }
        EXPECT_EQ(after, expected) << name;
      }
    }
  }
}

// Who runs the tool, and who owns the file.
enum class Who { kRoot, kOther };

struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
};

class ToolReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    // As root, the other user is nobody; run by anyone else, that user plays the other and
    // the cases that need root are left out.
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
      other_ = {nobody->pw_uid, nobody->pw_gid};
      asRoot_ = true;
    } else {
      other_ = {::geteuid(), ::getegid()};
    }
    // The other user writes in the folder too.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    WriteBytes(dir_.File("page.pbm"),
               Bytes{'P', '4', '\n', '1', '6', ' ', '2', '\n', 0xF0, 0x0F, 0x0F, 0xF0});
  }
  Identity Of(Who who) const { return who == Who::kRoot ? Identity{} : other_; }
  ToolRun Run(Who who, const std::vector<std::string>& args) {
    if (who == Who::kRoot || !asRoot_) return RunTool(args, dir_.path().string());
    return RunToolAsUser(other_.uid, other_.gid, args, dir_.path().string());
  }

  TempDir dir_;
  Identity other_;
  bool asRoot_ = false;
};

// Every way of replacing a file by an edited copy, after add and after delete: the file keeps
// its mode, owner and group; a file with another hard link is changed so that the link sees the
// change; a file the user may not write is refused and left as it was.
TEST_F(ToolReplace, ModeOwnerWriteProtectionAndHardLinks) {
  struct Case {
    const char* name;
    Who runner;
    Who owner;
    mode_t mode;
    bool hardLink;
    bool refused;
  };
  const Case cases[] = {
      {"root, own file 0640", Who::kRoot, Who::kRoot, 0640, false, false},
      {"root, the other user's file 0644", Who::kRoot, Who::kOther, 0644, false, false},
      {"root, own file 0444", Who::kRoot, Who::kRoot, 0444, false, false},
      {"root, file with a hard link", Who::kRoot, Who::kOther, 0640, true, false},
      {"user, own file 0600", Who::kOther, Who::kOther, 0600, false, false},
      {"user, own file 0444", Who::kOther, Who::kOther, 0444, false, true},
      {"user, root's file 0444", Who::kOther, Who::kRoot, 0444, false, true},
      {"user, root's file 0666", Who::kOther, Who::kRoot, 0666, false, false},
      {"user, own file with a hard link", Who::kOther, Who::kOther, 0640, true, false},
  };
  const std::vector<PageRecipe> pages = ThreeRandomPages();
  int ran = 0;
  for (const Case& c : cases) {
    if (!asRoot_ && (c.runner == Who::kRoot || c.owner == Who::kRoot)) continue;
    for (const char* command : {"add", "delete"}) {
      const std::string name = std::string(c.name) + ", " + command;
      const std::string path = dir_.File("f.fax");
      const std::string twin = dir_.File("twin.fax");
      std::filesystem::remove(path);
      std::filesystem::remove(twin);
      WriteBytes(path, BuildFaxFile(pages));
      const Identity owner = Of(c.owner);
      if (asRoot_) {
        ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
      }
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      if (c.hardLink) std::filesystem::create_hard_link(path, twin);
      const Bytes before = ReadBytes(path);
      const auto entries = FolderEntries(dir_.path().string());

      const ToolRun run = std::string(command) == "add"
                              ? Run(c.runner, {"add", "f.fax", "page.pbm"})
                              : Run(c.runner, {"delete", "f.fax", "2"});
      ++ran;
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0) << name;
      EXPECT_EQ(after.st_mode & 07777, c.mode) << name;
      EXPECT_EQ(after.st_uid, owner.uid) << name;
      EXPECT_EQ(after.st_gid, owner.gid) << name;
      EXPECT_EQ(FolderEntries(dir_.path().string()), entries) << name;
      if (c.refused) {
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.err, "faxpage: f.fax: the file is write-protected\n") << name;
        EXPECT_EQ(ReadBytes(path), before) << name;
        continue;
      }
      EXPECT_EQ(run.status, 0) << name << ": " << run.err;
      const Bytes edited = ReadBytes(path);
      if (std::string(command) == "delete") {
        EXPECT_EQ(edited, BuildFaxFile({pages[0], pages[2]})) << name;
      } else {
        EXPECT_GT(edited.size(), before.size()) << name;
        EXPECT_NE(RunTool({"info", "f.fax"}, dir_.path().string()).out.find("f.fax: 4 pages"),
                  std::string::npos)
            << name;
      }
      if (c.hardLink) {
        EXPECT_EQ(after.st_nlink, 2u) << name;
        EXPECT_EQ(ReadBytes(twin), edited) << name;
      }
    }
  }
  EXPECT_GT(ran, 0);
}

// A signal in the middle of an edit, while the complete hidden copy waits to be put in place
// (the tool's test seam holds it there): SIGINT, SIGTERM and SIGHUP end the process as they
// would, and the hidden copy is gone with it; the file is as it was.
class ToolEditSignals : public ::testing::Test {
 protected:
  // Starts the edit (the test build of the tool, which can pause) and waits until it holds its
  // hidden copy; false if it never got there.
  bool StartAndPause(const std::vector<std::string>& args, std::unique_ptr<RunningTool>* tool) {
    const std::string marker = markers_.File("paused-" + std::to_string(++edits_));
    *tool = std::make_unique<RunningTool>(args, dir_.path().string(),
                                          std::vector<std::pair<std::string, std::string>>{
                                              {"FAXPAGE_TEST_PAUSE_BEFORE_COMMIT", marker}},
                                          true);
    for (int tick = 0; tick < 1000 && !std::filesystem::exists(marker); ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(marker);
  }
  // The hidden copies in the folder.
  std::vector<std::string> HiddenCopies() {
    std::vector<std::string> copies;
    for (const std::string& name : FolderEntries(dir_.path().string())) {
      if (name.rfind(".faxpage-", 0) == 0) copies.push_back(name);
    }
    return copies;
  }
  TempDir dir_;
  TempDir markers_;
  int edits_ = 0;
};

TEST_F(ToolEditSignals, EndingSignalsRemoveTheHiddenCopy) {
  WriteBytes(dir_.File("page.pbm"), Bytes{'P', '4', '\n', '8', ' ', '1', '\n', 0x3C});
  const Bytes file = BuildFaxFile(ThreeRandomPages());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool hardLink;  // the copy is written back into the file rather than renamed
  };
  const Case cases[] = {
      {"delete", {"delete", "f.fax", "1"}, false},
      {"add", {"add", "f.fax", "page.pbm"}, false},
      {"delete of a hard-linked file", {"delete", "f.fax", "1"}, true},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string name = std::string(c.name) + ", signal " + std::to_string(signal);
      std::filesystem::remove(dir_.File("twin.fax"));
      WriteBytes(dir_.File("f.fax"), file);
      if (c.hardLink) std::filesystem::create_hard_link(dir_.File("f.fax"), dir_.File("twin.fax"));
      const auto entries = FolderEntries(dir_.path().string());
      std::unique_ptr<RunningTool> tool;
      ASSERT_TRUE(StartAndPause(c.args, &tool)) << name << ": the edit never paused";
      EXPECT_EQ(HiddenCopies().size(), 1u) << name;
      tool->Signal(signal);
      const int status = tool->Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << name;
      EXPECT_EQ(FolderEntries(dir_.path().string()), entries) << name;
      EXPECT_EQ(ReadBytes(dir_.File("f.fax")), file) << name;
    }
  }
}

// SIGKILL cannot be caught: the hidden copy stays behind, and the file is still the old one.
TEST_F(ToolEditSignals, KillLeavesTheOldFileAndTheCopy) {
  const Bytes file = BuildFaxFile(ThreeRandomPages());
  WriteBytes(dir_.File("f.fax"), file);
  std::unique_ptr<RunningTool> tool;
  ASSERT_TRUE(StartAndPause({"delete", "f.fax", "1"}, &tool));
  tool->Signal(SIGKILL);
  const int status = tool->Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadBytes(dir_.File("f.fax")), file);
  EXPECT_EQ(HiddenCopies().size(), 1u);
}

}  // namespace
}  // namespace faxtest
