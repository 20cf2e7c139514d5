// An edit written back into the original file (one with other hard links, or one owned by
// another user, which a rename would cut off or give away) and killed half way: the next
// faxpage that opens the file finishes it from the journal and the complete copy beside it,
// readers see the finished pages, and a journal that cannot be trusted is left alone. Also:
// the library's own edits take the edit lock the tool takes, and a symbolic link to a missing
// file is refused by name.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "faxpage/faxpage.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

const char kBusy[] = "the file is being changed by another faxpage process";
const char kFinished[] = "f.fax: finished an interrupted edit from its journal";
const char kJournalPrefix[] = ".faxpage-journal-";

// A fax page file of count sound pages of random dots, made by the tool from images, each
// page a different height, so that a half-written file differs from both the old and the new
// one and every page of a whole one decodes.
Bytes RandomPages(int count) {
  TempDir scratch;
  std::vector<std::string> args = {"create", "f.fax"};
  for (int seed = 1; seed <= count; ++seed) {
    const int height = 40 + 10 * seed;
    const std::string header = "P4\n1728 " + std::to_string(height) + "\n";
    Bytes image(header.begin(), header.end());
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int i = 0; i < 216 * height; ++i) image.push_back(static_cast<std::uint8_t>(random()));
    const std::string name = "page" + std::to_string(seed) + ".pbm";
    WriteBytes(scratch.File(name), image);
    args.push_back(name);
  }
  args.push_back("--no-scale");
  const ToolRun run = RunTool(args, scratch.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadBytes(scratch.File("f.fax"));
}

// How the file is bound so that the edit must be written back into it.
enum class Binding { kHardLink, kOtherOwner };

class ToolJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    std::filesystem::permissions(markers_.path(), std::filesystem::perms::all);
    WriteBytes(dir_.File("page.pbm"),
               Bytes{'P', '4', '\n', '1', '6', ' ', '2', '\n', 0xF0, 0x0F, 0x0F, 0xF0});
    if (::geteuid() == 0) {
      if (const passwd* nobody = ::getpwnam("nobody")) other_ = nobody;
    }
  }

  // Writes f.fax and binds it; false when the binding needs root and this is not root. For
  // another user's file, the file is this user's and open to all, and the edit is the other
  // user's, who may write the file but not give a new one this owner.
  bool Prepare(const Bytes& file, Binding binding) {
    editor_.reset();
    std::filesystem::remove(dir_.File("twin.fax"));
    WriteBytes(dir_.File("f.fax"), file);
    if (binding == Binding::kHardLink) {
      std::filesystem::create_hard_link(dir_.File("f.fax"), dir_.File("twin.fax"));
      return true;
    }
    if (other_ == nullptr) return false;
    std::filesystem::permissions(dir_.File("f.fax"), std::filesystem::perms(0666));
    editor_ = ToolUser{other_->pw_uid, other_->pw_gid};
    return true;
  }

  // Runs the edit in the test build of the tool (as the editor Prepare chose) and kills it
  // (SIGKILL) half way through writing the new content into f.fax; false if it never got there.
  bool KillInWriteBack(const std::vector<std::string>& args) {
    const std::string marker = markers_.File("paused-" + std::to_string(++pauses_));
    RunningTool tool(args, dir_.path().string(), {{"FAXPAGE_TEST_PAUSE_IN_WRITE_BACK", marker}},
                     true, editor_);
    for (int tick = 0; tick < 1000 && !std::filesystem::exists(marker); ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(marker)) return false;
    tool.Signal(SIGKILL);
    const int status = tool.Wait();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // What the edit makes of file when nothing interrupts it: the same edit on a plain copy.
  static Bytes Edited(const Bytes& file, const std::vector<std::string>& args) {
    TempDir elsewhere;
    WriteBytes(elsewhere.File("f.fax"), file);
    WriteBytes(elsewhere.File("page.pbm"),
               Bytes{'P', '4', '\n', '1', '6', ' ', '2', '\n', 0xF0, 0x0F, 0x0F, 0xF0});
    const ToolRun run = RunTool(args, elsewhere.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadBytes(elsewhere.File("f.fax"));
  }

  std::vector<std::string> Entries() const { return FolderEntries(dir_.path().string()); }
  // The path of the journal in the folder, or empty when there is none.
  std::string Journal() const {
    for (const std::string& entry : Entries()) {
      if (entry.rfind(kJournalPrefix, 0) == 0) return dir_.File(entry);
    }
    return {};
  }
  bool JournalThere() const { return !Journal().empty(); }
  // The path of the working copy in the folder, or empty when there is none.
  std::string Copy() const {
    for (const std::string& entry : Entries()) {
      if (entry.rfind(".faxpage-", 0) == 0 && entry.rfind(kJournalPrefix, 0) != 0)
        return dir_.File(entry);
    }
    return {};
  }

  TempDir dir_;
  TempDir markers_;
  const passwd* other_ = nullptr;
  std::optional<ToolUser> editor_;  // who makes the edit, when not this user
  int pauses_ = 0;
};

// Every way an edit is written back, killed half way, then every way the file is opened next:
// the opener finishes the edit, says so, and every page is whole; the links and the owner stay.
TEST_F(ToolJournal, AKilledWriteBackIsFinishedByTheNextOpen) {
  const Bytes file = RandomPages(3);
  struct Edit {
    const char* name;
    std::vector<std::string> args;
  };
  const Edit edits[] = {{"delete", {"delete", "f.fax", "1"}},
                        {"add", {"add", "f.fax", "page.pbm"}}};
  // How the next faxpage opens the file; the words it says, for the check below.
  struct Opener {
    const char* name;
    std::function<std::string(const std::string& folder)> open;
  };
  const Opener openers[] = {
      {"info",
       [](const std::string& folder) {
         const ToolRun run = RunTool({"info", "f.fax"}, folder);
         EXPECT_EQ(run.status, 0) << run.err;
         return run.err;
       }},
      {"check",
       [](const std::string& folder) {
         const ToolRun run = RunTool({"check", "f.fax"}, folder);
         EXPECT_EQ(run.status, 0) << run.out << run.err;
         return run.err;
       }},
      {"another add",
       [](const std::string& folder) {
         const ToolRun run = RunTool({"add", "f.fax", "page.pbm"}, folder);
         EXPECT_EQ(run.status, 0) << run.err;
         return run.err;
       }},
      {"the library, reading",
       [](const std::string& folder) {
         const faxpage::FaxFile opened = faxpage::FaxFile::Open(folder + "/f.fax");
         return opened.notes().empty() ? std::string() : "f.fax: " + opened.notes()[0];
       }},
  };
  int ran = 0;
  for (const Binding binding : {Binding::kHardLink, Binding::kOtherOwner}) {
    for (const Edit& edit : edits) {
      for (const Opener& opener : openers) {
        const std::string name =
            std::string(edit.name) +
            (binding == Binding::kHardLink ? " of a hard-linked file" : " of another user's file") +
            ", then " + opener.name;
        if (!Prepare(file, binding)) continue;
        ++ran;
        const auto entries = Entries();
        ASSERT_TRUE(KillInWriteBack(edit.args)) << name << ": the write-back never paused";
        Bytes expected = Edited(file, edit.args);
        EXPECT_NE(ReadBytes(dir_.File("f.fax")), expected) << name << ": nothing was cut short";
        EXPECT_TRUE(JournalThere()) << name;

        const std::string said = opener.open(dir_.path().string());
        EXPECT_NE(said.find(kFinished), std::string::npos) << name << ": " << said;
        // The add that finished the edit then made its own.
        if (std::string(opener.name) == "another add")
          expected = Edited(expected, {"add", "f.fax", "page.pbm"});
        EXPECT_EQ(ReadBytes(dir_.File("f.fax")), expected) << name;
        const ToolRun check = RunTool({"check", "f.fax"}, dir_.path().string());
        EXPECT_EQ(check.status, 0) << name << ": " << check.out;
        // The journal and the copy are gone; the links and the owner are what they were.
        EXPECT_EQ(Entries(), entries) << name;
        struct stat after {};
        ASSERT_EQ(::stat(dir_.File("f.fax").c_str(), &after), 0);
        if (binding == Binding::kHardLink) {
          EXPECT_EQ(after.st_nlink, 2u) << name;
          EXPECT_EQ(ReadBytes(dir_.File("twin.fax")), expected) << name;
        } else {
          EXPECT_EQ(after.st_uid, ::geteuid()) << name;
        }
      }
    }
  }
  if (other_ == nullptr) std::cout << "[ SKIPPED  ] another user's file: needs root\n";
  EXPECT_GT(ran, 0);
}

// A user who may read the file but not write it cannot finish the edit: faxpage info reads
// the complete copy instead and says so, leaving the file for someone who can.
TEST_F(ToolJournal, AReaderThatMayNotWriteReadsTheCopy) {
  if (other_ == nullptr) GTEST_SKIP() << "needs root, to read as another user";
  const Bytes file = RandomPages(3);
  ASSERT_TRUE(Prepare(file, Binding::kHardLink));
  ASSERT_TRUE(KillInWriteBack({"delete", "f.fax", "1"}));
  const Bytes halfWritten = ReadBytes(dir_.File("f.fax"));
  const ToolRun reader = RunToolAsUser(other_->pw_uid, other_->pw_gid, {"info", "--json", "f.fax"},
                                       dir_.path().string());
  EXPECT_EQ(reader.status, 0) << reader.err;
  EXPECT_NE(reader.err.find("f.fax: an interrupted edit of the file is not finished (this user "
                            "may not write the file); reading its complete copy"),
            std::string::npos)
      << reader.err;
  const ToolRun finished = RunTool({"info", "--json", "f.fax"}, dir_.path().string());
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(reader.out, finished.out);  // the same two pages
  EXPECT_EQ(ReadBytes(dir_.File("f.fax")), Edited(file, {"delete", "f.fax", "1"}));
  EXPECT_NE(halfWritten, ReadBytes(dir_.File("f.fax")));
}

// A journal that does not hold what a finished edit needs is ignored with a warning, and
// nothing is written into the file: each case spoils the journal a killed edit left.
TEST_F(ToolJournal, AJournalThatCannotBeTrustedIsIgnored) {
  const Bytes file = RandomPages(3);
  std::string journal;  // the killed edit's
  auto copyOf = [&] { return Copy(); };
  // The journal's text with the word after key replaced by change's result.
  auto rewriteWord = [&](const std::string& key,
                         const std::function<std::string(const std::string&)>& change) {
    const Bytes bytes = ReadBytes(journal);
    std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("\n" + key + " ") + key.size() + 2;
    const auto end = text.find('\n', at);
    text.replace(at, end - at, change(text.substr(at, end - at)));
    WriteBytes(journal, Bytes(text.begin(), text.end()));
    return true;
  };
  auto rewrite = [&](const std::string& path, const std::function<void(Bytes&)>& change) {
    Bytes bytes = ReadBytes(path);
    change(bytes);
    WriteBytes(path, bytes);
  };
  struct Case {
    const char* name;
    std::function<bool()> spoil;  // false: the case cannot be made here
    const char* why;
  };
  const Case cases[] = {
      {"the copy changed",
       [&] {
         rewrite(copyOf(), [](Bytes& b) { b[b.size() / 2] ^= 1; });
         return true;
       },
       "is not the complete edit"},
      {"the copy cut short",
       [&] {
         std::filesystem::resize_file(copyOf(), 1000);
         return true;
       },
       "is not the complete edit"},
      {"the copy gone", [&] { return std::filesystem::remove(copyOf()); }, "is missing"},
      {"the journal cut short",
       [&] {
         rewrite(journal, [](Bytes& b) { b.resize(b.size() - 4); });
         return true;
       },
       "is not a whole journal"},
      {"the copy named leads out of the folder",
       [&] {
         const std::string name = std::filesystem::path(copyOf()).filename().string();
         std::filesystem::create_directory(dir_.File("sub"));
         std::filesystem::copy_file(copyOf(), dir_.File("sub/" + name));
         return rewriteWord("copy", [&](const std::string&) { return "sub/" + name; });
       },
       "is not a whole journal"},
      {"the copy named is no working copy",
       [&] { return rewriteWord("copy", [](const std::string&) { return "twin.fax"; }); },
       "is not a whole journal"},
      {"the file replaced since",
       [&] {
         const Bytes now = ReadBytes(dir_.File("f.fax"));
         WriteBytes(dir_.File("new.fax"), now);
         std::filesystem::rename(dir_.File("new.fax"), dir_.File("f.fax"));
         return true;
       },
       "names another file"},
      {"the journal another user's",
       [&] {
         return other_ != nullptr && ::chown(journal.c_str(), other_->pw_uid, other_->pw_gid) == 0;
       },
       "not a journal this user can trust"},
      {"the journal a pipe, which would hold an open up",
       [&] {
         std::filesystem::remove(journal);
         return ::mkfifo(journal.c_str(), 0600) == 0;
       },
       "not a journal this user can trust"},
      {"the journal a symbolic link",
       [&] {
         std::filesystem::rename(journal, dir_.File("elsewhere"));
         std::filesystem::create_symlink("elsewhere", journal);
         return true;
       },
       "is a symbolic link"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Prepare(file, Binding::kHardLink)) << c.name;
    for (const std::string& entry : Entries()) {
      if (entry.rfind(".faxpage-", 0) == 0 || entry == "elsewhere" || entry == "sub")
        std::filesystem::remove_all(dir_.File(entry));
    }
    ASSERT_TRUE(KillInWriteBack({"delete", "f.fax", "1"})) << c.name;
    journal = Journal();
    ASSERT_FALSE(journal.empty()) << c.name;
    if (!c.spoil()) continue;
    const Bytes before = ReadBytes(dir_.File("f.fax"));
    const ToolRun run = RunTool({"info", "f.fax"}, dir_.path().string());
    EXPECT_NE(run.err.find("warning: f.fax: ignored the journal"), std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir_.File("f.fax")), before) << c.name;
  }
}

// Files whose names take all the 255 bytes a name may have, or hold what a journal's line
// cannot (spaces, a line break, a percent sign): each edit, killed in the write-back, left its
// journal and copy beside the file all the same, and the next open finishes it.
TEST_F(ToolJournal, AWriteBackOfAnyNameIsFinishedByTheNextOpen) {
  const Bytes file = RandomPages(3);
  const Bytes expected = Edited(file, {"delete", "f.fax", "1"});
  for (const std::string& name :
       {std::string(251, 'n') + ".fax", std::string("a name, with\na line break, 100%.fax")}) {
    for (const std::string& entry : Entries()) std::filesystem::remove(dir_.File(entry));
    WriteBytes(dir_.File(name), file);
    std::filesystem::create_hard_link(dir_.File(name), dir_.File("twin.fax"));
    const auto entries = Entries();
    ASSERT_TRUE(KillInWriteBack({"delete", name, "1"})) << name;
    EXPECT_TRUE(JournalThere()) << name;
    EXPECT_FALSE(Copy().empty()) << name;
    EXPECT_NE(ReadBytes(dir_.File(name)), expected) << name;

    const ToolRun run = RunTool({"info", name}, dir_.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(": finished an interrupted edit from its journal"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(dir_.File(name)), expected) << name;
    EXPECT_EQ(ReadBytes(dir_.File("twin.fax")), expected) << name;
    EXPECT_EQ(Entries(), entries) << name;
  }
}

// Two names that share the hash the journal's name is made of: a journal that names another
// file is not this file's (an open leaves it and the file alone, and says nothing of it), and
// an edit written back into this file refuses to replace the other file's journal.
TEST_F(ToolJournal, AJournalOfAnotherNameIsLeftAlone) {
  const Bytes file = RandomPages(3);
  ASSERT_TRUE(Prepare(file, Binding::kHardLink));
  ASSERT_TRUE(KillInWriteBack({"delete", "f.fax", "1"}));
  // The journal as other.fax, whose name would share f.fax's hash, would have left it; f.fax
  // whole again.
  const std::string journal = Journal();
  ASSERT_FALSE(journal.empty());
  const Bytes written = ReadBytes(journal);
  std::string text(written.begin(), written.end());
  const auto at = text.find("\nfile f.fax\n");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 12, "\nfile other.fax\n");
  const Bytes planted(text.begin(), text.end());
  WriteBytes(journal, planted);
  WriteBytes(dir_.File("f.fax"), file);
  const auto entries = Entries();

  const ToolRun info = RunTool({"info", "f.fax"}, dir_.path().string());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err.find("journal"), std::string::npos) << info.err;

  const ToolRun edit = RunTool({"delete", "f.fax", "1"}, dir_.path().string());
  EXPECT_EQ(edit.status, 1);
  EXPECT_NE(edit.err.find("holds an interrupted edit of ./other.fax"), std::string::npos)
      << edit.err;
  EXPECT_EQ(ReadBytes(dir_.File("f.fax")), file);
  EXPECT_EQ(ReadBytes(journal), planted);
  EXPECT_EQ(Entries(), entries);
}

// A program on the library that opens a file for changes holds the lock the tool takes, with
// no EditLock of its own; and the library refuses to edit a file the tool is changing.
TEST_F(ToolJournal, TheLibrarysEditsTakeTheToolsLock) {
  const Bytes file = RandomPages(2);
  WriteBytes(dir_.File("f.fax"), file);
  const std::string path = dir_.File("f.fax");
  {
    faxpage::FaxFile open = faxpage::FaxFile::Open(path, faxpage::FaxFile::Mode::kReadWrite);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "f.fax", "page.pbm"},
          std::vector<std::string>{"delete", "f.fax", "1", "--in-place"}}) {
      const ToolRun run = RunTool(args, dir_.path().string());
      EXPECT_EQ(run.status, 1) << args[0];
      EXPECT_EQ(run.err, std::string("faxpage: f.fax: ") + kBusy + "\n");
    }
    EXPECT_EQ(ReadBytes(path), file);
  }
  EXPECT_EQ(RunTool({"add", "f.fax", "page.pbm"}, dir_.path().string()).status, 0);

  // The tool paused in an add of a hard-linked file, holding the lock.
  std::filesystem::create_hard_link(path, dir_.File("twin.fax"));
  const Bytes held = ReadBytes(path);
  const std::string marker = markers_.File("paused");
  RunningTool tool({"add", "f.fax", "page.pbm"}, dir_.path().string(),
                   {{"FAXPAGE_TEST_PAUSE_BEFORE_COMMIT", marker}}, true);
  for (int tick = 0; tick < 1000 && !std::filesystem::exists(marker); ++tick)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(marker));
  const std::function<void()> edits[] = {
      [&] { faxpage::FaxFile::Open(path, faxpage::FaxFile::Mode::kReadWrite); },
      [&] { faxpage::FaxFile::OpenForAppend(path); },
      [&] { faxpage::FaxFile::Create(path); },
      [&] {
        faxpage::Replacement copy = faxpage::Replacement::Create(path);
        copy.CopyFrom(path);
        copy.Commit(true);  // written back into the hard-linked file
      },
  };
  for (const auto& edit : edits) {
    try {
      edit();
      ADD_FAILURE() << "an edit went ahead under the tool's lock";
    } catch (const faxpage::Error& error) {
      EXPECT_EQ(error.code(), faxpage::ErrorCode::kLocked) << error.what();
    }
  }
  EXPECT_EQ(ReadBytes(path), held);
  EXPECT_NO_THROW(faxpage::FaxFile::Open(path));  // reading is not refused
}

// add and create through a symbolic link to a missing file name where the link leads.
TEST(ToolDanglingLink, AddAndCreateNameTheMissingTarget) {
  TempDir dir;
  WriteBytes(dir.File("page.pbm"), Bytes{'P', '4', '\n', '8', ' ', '1', '\n', 0x3C});
  std::filesystem::create_symlink("/nowhere/b.fax", dir.File("x.fax"));
  std::filesystem::create_symlink("gone/c.fax", dir.File("y.fax"));
  std::filesystem::create_symlink("y.fax", dir.File("z.fax"));
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"add", "x.fax", "page.pbm"}, "x.fax: is a symbolic link to missing /nowhere/b.fax"},
      {{"create", "x.fax", "page.pbm"}, "x.fax: is a symbolic link to missing /nowhere/b.fax"},
      {{"create", "--force", "y.fax", "page.pbm"},
       "y.fax: is a symbolic link to missing gone/c.fax"},
      {{"add", "z.fax", "page.pbm"}, "z.fax: is a symbolic link to missing gone/c.fax"},
  };
  const auto entries = FolderEntries(dir.path().string());
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.args, dir.path().string());
    EXPECT_EQ(run.status, 1) << c.said;
    EXPECT_EQ(run.err, std::string("faxpage: ") + c.said + "\n");
    EXPECT_EQ(FolderEntries(dir.path().string()), entries) << c.said;
  }
}

}  // namespace
}  // namespace faxtest
