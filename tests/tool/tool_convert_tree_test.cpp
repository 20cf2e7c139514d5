// faxpage convert over a tree of fax files as archives hold them: %p mirrors the folders, and
// --update converts only what changed since the last run, judged by modification times as make
// and cp -u judge them. Times are set explicitly rather than waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

namespace fs = std::filesystem;

PageRecipe StripedPage(int height) {
  BitPage page = BitPage::White(64, height);
  for (int y = 0; y < height; y += 3)
    for (int x = 0; x < 64; ++x) page.Set(x, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

// Every file under root, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Sets the modification time of path to seconds after the epoch.
void SetTime(const fs::path& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ToolConvertTree : public ::testing::Test {
 protected:
  // archive/top.fax, archive/2023/jan.fax, archive/2024/jan.fax (two pages), archive/2024/q1/
  // feb.fax: two files of one name in different folders.
  void SetUp() override {
    fs::create_directories(dir.path() / "archive/2023");
    fs::create_directories(dir.path() / "archive/2024/q1");
    WriteBytes(dir.File("archive/top.fax"), BuildFaxFile({StripedPage(30)}));
    WriteBytes(dir.File("archive/2023/jan.fax"), BuildFaxFile({StripedPage(31)}));
    WriteBytes(dir.File("archive/2024/jan.fax"), BuildFaxFile({StripedPage(32), StripedPage(33)}));
    WriteBytes(dir.File("archive/2024/q1/feb.fax"), BuildFaxFile({StripedPage(34)}));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  TempDir dir;
};

TEST_F(ToolConvertTree, FolderPlaceholderMirrorsTheTreeAndNeverLeavesTheOutputFolder) {
  // Without %p the two jan.fax collide, before anything is written.
  const ToolRun flat = Run({"convert", "archive/", "-o", "pdf/%f.pdf"});
  EXPECT_EQ(flat.status, 2);
  EXPECT_NE(flat.err.find("archive/2023/jan.fax and archive/2024/jan.fax would both be written "
                          "to pdf/jan.pdf (put %p"),
            std::string::npos)
      << flat.err;
  EXPECT_FALSE(fs::exists(dir.path() / "pdf"));

  const ToolRun tree = Run({"convert", "archive/", "-o", "pdf/%p/%f.pdf"});
  ASSERT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.out, "");
  EXPECT_EQ(
      FilesUnder(dir.path() / "pdf"),
      (std::vector<std::string>{"2023/jan.pdf", "2024/jan.pdf", "2024/q1/feb.pdf", "top.pdf"}));

  // The folder argument spelled otherwise gives the same names; a file named directly and the
  // files right in the folder have an empty %p, and "%p/" at the start then names a file in
  // the working folder, not at the root.
  const ToolRun spelled = Run({"convert", "./archive//", "-o", "again/%p/%f.pdf"});
  ASSERT_EQ(spelled.status, 0) << spelled.err;
  EXPECT_EQ(FilesUnder(dir.path() / "again"), FilesUnder(dir.path() / "pdf"));
  const ToolRun direct = Run({"convert", "archive/2024/q1/feb.fax", "-o", "%p/%f.pdf"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  EXPECT_TRUE(fs::exists(dir.path() / "feb.pdf"));
  EXPECT_FALSE(fs::exists("/feb.pdf"));

  // Per-page outputs in mirrored folders; a file named twice (itself and in its folder) is
  // converted once rather than refused.
  const ToolRun pages =
      Run({"convert", "archive", "archive/top.fax", "-o", "png/%p/%f-%d.png", "-j", "2"});
  ASSERT_EQ(pages.status, 0) << pages.err;
  EXPECT_EQ(FilesUnder(dir.path() / "png"),
            (std::vector<std::string>{"2023/jan-1.png", "2024/jan-1.png", "2024/jan-2.png",
                                      "2024/q1/feb-1.png", "top-1.png"}));

  // Two inputs that still meet in one output are refused as before, however it is spelled.
  const ToolRun meet =
      Run({"convert", "archive/2023/jan.fax", "archive/2024/jan.fax", "-o", "meet/%p/%f.pdf"});
  EXPECT_EQ(meet.status, 2);
  EXPECT_NE(meet.err.find("would both be written to meet/jan.pdf"), std::string::npos) << meet.err;
  EXPECT_FALSE(fs::exists(dir.path() / "meet"));
}

TEST_F(ToolConvertTree, UpdateConvertsOnlyWhatIsMissingOrOlderThanItsInput) {
  const std::vector<std::string> update = {"convert", "archive", "-o", "pdf/%p/%f.pdf", "--update"};
  const ToolRun first = Run(update);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "4 files converted, 0 up to date\n");
  for (const char* input : {"top", "2023/jan", "2024/jan", "2024/q1/feb"}) {
    SetTime(dir.path() / "archive" / (std::string(input) + ".fax"), 1000000);
    SetTime(dir.path() / "pdf" / (std::string(input) + ".pdf"), 2000000);
  }
  const Bytes written = ReadBytes(dir.File("pdf/2024/jan.pdf"));

  // Nothing changed: nothing is written.
  WriteBytes(dir.File("pdf/2024/jan.pdf"), Bytes{'k', 'e', 'p', 't'});
  SetTime(dir.path() / "pdf/2024/jan.pdf", 2000000);
  const ToolRun nothing = Run(update);
  ASSERT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_EQ(nothing.out, "0 files converted, 4 up to date\n");
  EXPECT_TRUE(ReadBytes(dir.File("pdf/2024/jan.pdf")) == (Bytes{'k', 'e', 'p', 't'}));

  // An input changed after its output, an output removed, and an output of the same second as
  // its input (no older: up to date, as make has it).
  SetTime(dir.path() / "archive/2024/jan.fax", 3000000);
  fs::remove(dir.path() / "pdf/top.pdf");
  SetTime(dir.path() / "archive/2023/jan.fax", 2000000);
  SetTime(dir.path() / "pdf/2023/jan.pdf", 2000000);
  const ToolRun changed = Run(update);
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out, "2 files converted, 2 up to date\n");
  EXPECT_TRUE(ReadBytes(dir.File("pdf/2024/jan.pdf")) == written);
  EXPECT_TRUE(fs::exists(dir.path() / "pdf/top.pdf"));

  // A failing file is counted, and converted again next time; -q leaves the summary out.
  WriteBytes(dir.File("archive/2023/jan.fax"), Bytes{'n', 'o', 't', ' ', 'f', 'a', 'x'});
  SetTime(dir.path() / "archive/2023/jan.fax", 4000000);
  const ToolRun failing = Run(update);
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, "0 files converted, 3 up to date, 1 failed\n");
  EXPECT_EQ(failing.err, "faxpage: archive/2023/jan.fax: not a fax page file\n");
  std::vector<std::string> quiet = update;
  quiet.insert(quiet.begin(), "-q");
  const ToolRun again = Run(quiet);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
}

TEST_F(ToolConvertTree, UpdateOfPerPageOutputsWantsTheFileOfEveryPage) {
  const std::vector<std::string> update = {"convert", "archive/2024/jan.fax", "-o", "png/%f-%d.png",
                                           "--update"};
  ASSERT_EQ(Run(update).status, 0);
  SetTime(dir.path() / "archive/2024/jan.fax", 1000000);
  for (const char* page : {"png/jan-1.png", "png/jan-2.png"}) SetTime(dir.path() / page, 2000000);
  EXPECT_EQ(Run(update).out, "0 files converted, 1 up to date\n");

  // The second page's file older than the input, then missing: the file is converted again.
  SetTime(dir.path() / "png/jan-2.png", 500000);
  EXPECT_EQ(Run(update).out, "1 file converted, 0 up to date\n");
  SetTime(dir.path() / "archive/2024/jan.fax", 1000000);
  fs::remove(dir.path() / "png/jan-2.png");
  EXPECT_EQ(Run(update).out, "1 file converted, 0 up to date\n");
  EXPECT_EQ(FilesUnder(dir.path() / "png"), (std::vector<std::string>{"jan-1.png", "jan-2.png"}));
}

}  // namespace
}  // namespace faxtest
