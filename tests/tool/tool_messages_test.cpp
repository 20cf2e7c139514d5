// One wording per situation, whichever command meets it: every command that reads or edits a
// file is run as a process on a folder, a missing file, a file it may not read, a loop of
// symbolic links and a file that is no fax page file, and says the same words for each, with
// exit status 1 and nothing written. The rows where a command has its own reason (an image
// that is not a fax page file, add creating a missing file, an existing file create or recover
// would replace, convert walking a folder) are rows of their own. The table is printed as it
// runs, so that the log shows what every command says.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

namespace fs = std::filesystem;

// The situations and the words every command uses for them.
struct Situation {
  std::string file;
  const char* words;
};
const Situation kFolder{"folder", "is a folder, not a file"};
const Situation kMissing{"missing.fax", "No such file or directory"};
const Situation kUnreadable{"locked.fax", "Permission denied"};
const Situation kLoop{"loop.fax", "Too many levels of symbolic links"};
const Situation kNotFax{"note.txt", "not a fax page file"};

// A command line with @ where the file of the situation goes.
using Line = std::vector<std::string>;

Line Fill(const Line& line, const std::string& file) {
  Line filled;
  for (const std::string& word : line) filled.push_back(word == "@" ? file : word);
  return filled;
}

std::string Shown(const Line& line) {
  std::string shown = "faxpage";
  for (const std::string& word : line) shown += " " + word;
  return shown;
}

// Every file under root with its bytes (folders and links by name), to see what a run wrote.
std::map<std::string, Bytes> Contents(const fs::path& root) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    std::error_code error;
    contents[name] = entry.is_regular_file(error) && !entry.is_symlink() &&
                             ::access(entry.path().c_str(), R_OK) == 0
                         ? ReadBytes(entry.path().string())
                         : Bytes{};
  }
  return contents;
}

class ToolMessages : public ::testing::Test {
 protected:
  // As root every file is readable, so the commands run as the user nobody, to whom
  // locked.fax (mode 000) is not; run by anyone else, they run as that user.
  void SetUp() override {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "as root without a user nobody no file is unreadable";
      user_ = {nobody->pw_uid, nobody->pw_gid};
    } else {
      user_ = {::geteuid(), ::getegid()};
    }
    fs::permissions(dir.path(), fs::perms::all);
  }

  // The files every row starts from, owned by the user the tool runs as.
  void WriteFiles() {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    BitPage page = BitPage::White(64, 24);
    for (int x = 0; x < 64; x += 3) page.Set(x, 5);
    const Bytes fax = BuildFaxFile({LibtiffPageRecipe(page, TiffCoding::kGroup4, true)});
    WriteBytes(dir.File("one.fax"), fax);
    WriteBytes(dir.File("locked.fax"), fax);
    WriteBytes(dir.File("note.txt"), Bytes{'n', 'o', 't', 'e', '\n'});
    const std::string pbm = "P1\n8 2\n10101010\n01010101\n";
    WriteBytes(dir.File("img.pbm"), Bytes(pbm.begin(), pbm.end()));
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink("loop.fax", dir.path() / "loop.fax");
    for (const auto& entry : fs::directory_iterator(dir.path()))
      ASSERT_EQ(::lchown(entry.path().c_str(), user_.first, user_.second), 0);
    fs::permissions(dir.path() / "locked.fax", fs::perms::none);
  }

  ToolRun Run(const Line& line) {
    return ::geteuid() == 0 ? RunToolAsUser(user_.first, user_.second, line, dir.path().string())
                            : RunTool(line, dir.path().string());
  }

  TempDir dir;
  std::pair<uid_t, gid_t> user_;
};

TEST_F(ToolMessages, EveryCommandSaysTheSameWordsForTheSameSituation) {
  struct Row {
    Line line;
    int status;
    std::string err;                        // standard error, exactly
    std::string out;                        // standard output, exactly
    std::vector<std::string> written = {};  // files the run adds; nothing else may change
  };
  std::vector<Row> rows;
  // The commands that read a fax page file, and those that edit one, given each situation.
  const std::vector<Line> faxCommands = {
      {"info", "@"},
      {"info", "--json", "@"},
      {"extract", "@", "1", "-o", "p.pbm"},
      {"thumbs", "@", "-o", "sheet.png"},
      {"check", "@"},
      {"check", "--json", "@"},
      {"convert", "@", "-o", "out/%f.pdf"},
      {"recover", "@", "-o", "fixed.fax"},
      {"add", "@", "img.pbm"},
      {"delete", "@", "1"},
  };
  for (const Line& command : faxCommands) {
    for (const Situation& s : {kFolder, kMissing, kUnreadable, kLoop, kNotFax}) {
      const std::string line = std::string("faxpage: ") + s.file + ": " + s.words + "\n";
      Row row{Fill(command, s.file), 1, line, ""};
      if (command[0] == "check" && command[1] == "--json")
        row.out = std::string("{\"file\": \"") + s.file + "\", \"ok\": false, \"error\": \"" +
                  s.words + "\"}\n";
      if (command[0] == "convert" && s.file == kFolder.file) {
        // A folder is what convert walks: one without fax files is a warning.
        row = {row.line, 0, "faxpage: warning: folder: holds no .fax files\n", ""};
      }
      if (command[0] == "recover" && s.file == kNotFax.file) {
        row.err =
            "note.txt: bytes 0 to 5 skipped: bytes that hold no page\n"
            "note.txt: 0 pages found, 0 recovered, 0 lost\n"
            "faxpage: note.txt: no page could be recovered\n";
      }
      if (command[0] == "add" && s.file == kMissing.file)
        row = {row.line, 0, "", "", {"missing.fax"}};
      rows.push_back(row);
    }
  }
  // The images of create and add: a file that is no fax page file is read as an image there.
  for (const Line& command : {Line{"create", "new.fax", "@"}, Line{"add", "one.fax", "@"}}) {
    for (const Situation& s : {kFolder, kMissing, kUnreadable, kLoop}) {
      rows.push_back({Fill(command, s.file), 1,
                      std::string("faxpage: ") + s.file + ": " + s.words + "\n", ""});
    }
    rows.push_back({Fill(command, "note.txt"), 1,
                    "faxpage: note.txt: not a PBM, PGM, PPM, PAM, PNG, TIFF, PDF or PostScript "
                    "image\n",
                    ""});
  }
  // The new file of create and recover: a name that is taken is refused unless --force.
  const std::string taken = ": the file already exists (use --force to replace it)\n";
  rows.push_back(
      {{"create", "folder", "img.pbm"}, 1, "faxpage: folder: is a folder, not a file\n", ""});
  rows.push_back({{"create", "folder", "img.pbm", "--force"},
                  1,
                  "faxpage: folder: is a folder, not a file\n",
                  ""});
  for (const char* name : {"note.txt", "locked.fax", "loop.fax"}) {
    rows.push_back({{"create", name, "img.pbm"}, 1, std::string("faxpage: ") + name + taken, ""});
    rows.push_back(
        {{"recover", "one.fax", "-o", name}, 1, std::string("faxpage: ") + name + taken, ""});
  }
  rows.push_back({{"recover", "one.fax", "-o", "note.txt", "--report", "r.json"},
                  1,
                  "faxpage: note.txt" + taken,
                  ""});
  rows.push_back({{"create", "new.fax", "img.pbm"}, 0, "", "", {"new.fax"}});
  rows.push_back({{"recover", "one.fax", "-o", "new.fax"},
                  0,
                  "one.fax: page 1 (bytes 0 to 172): recovered intact\n"
                  "one.fax: 1 page found, 1 recovered, 0 lost; written to new.fax\n",
                  "",
                  {"new.fax"}});

  for (const Row& row : rows) {
    WriteFiles();
    const std::map<std::string, Bytes> before = Contents(dir.path());
    const ToolRun run = Run(row.line);
    std::cout << Shown(row.line) << "  ->  " << run.status << "  " << run.err << run.out
              << (run.err.empty() && run.out.empty() ? "\n" : "");
    EXPECT_EQ(run.status, row.status) << Shown(row.line);
    EXPECT_EQ(run.err, row.err) << Shown(row.line);
    EXPECT_EQ(run.out, row.out) << Shown(row.line);
    std::map<std::string, Bytes> after = Contents(dir.path());
    for (const std::string& name : row.written) {
      EXPECT_EQ(after.count(name), 1u) << Shown(row.line) << ": " << name;
      after.erase(name);
    }
    EXPECT_TRUE(after == before) << Shown(row.line) << ": changed what is in the folder";
  }
}

// recover --force replaces FIXED, as create --force replaces FILE.
TEST_F(ToolMessages, RecoverReplacesAnExistingFileOnlyWithForce) {
  WriteFiles();
  const ToolRun forced = Run({"recover", "one.fax", "-o", "note.txt", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(ReadBytes(dir.File("note.txt")) == ReadBytes(dir.File("one.fax")));
}

}  // namespace
}  // namespace faxtest
