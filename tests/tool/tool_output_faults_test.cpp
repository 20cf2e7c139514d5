// Outputs that cannot be written, run as processes on real files: a full disk (a small tmpfs)
// under every output format, reports whose standard output is a full device or closed, a
// signal while a per-page convert holds more hidden files than a fixed table would, and
// --strict meeting a damaged page. Every one exits 1 with its cause and leaves no output and
// no hidden file behind.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

namespace fs = std::filesystem;

std::string Line(const std::vector<std::string>& args) {
  std::string line = "faxpage";
  for (const std::string& word : args) line += " " + word;
  return line;
}

// A page of random pixels: its Group 4 data are larger than the raw rows, so that a few pages
// overflow a small disk in every output format.
PageRecipe NoisePage(unsigned seed) {
  BitPage page = BitPage::White(1728, 800);
  std::mt19937 random(seed);
  for (std::uint8_t& byte : page.rows) byte = static_cast<std::uint8_t>(random());
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

PageRecipe StripedPage(int height) {
  BitPage page = BitPage::White(64, height);
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < 64; ++x) page.Set(x, y);
  return LibtiffPageRecipe(page, TiffCoding::kGroup4, true);
}

// A folder on a tmpfs of 200 KiB, unmounted when it goes; mounted() false where this process
// may not mount (not root, or a container without the right).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=200k,mode=0777") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(ToolFullDisk, EveryOutputFailsWithItsCauseAndLeavesNothing) {
  TempDir dir;
  WriteBytes(dir.File("big.fax"), BuildFaxFile({NoisePage(1), NoisePage(2), NoisePage(3)}));
  SmallDisk disk(dir.File("full"));
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Case {
    std::vector<std::string> args;
    const char* cause;  // on standard error
  };
  const Case cases[] = {
      {{"convert", "big.fax", "-o", "full/%f.pdf"},
       "faxpage: full/big.pdf: writing the PDF failed: No space left on device"},
      {{"extract", "big.fax", "all", "-o", "full/all.pdf"},
       "faxpage: full/all.pdf: writing the PDF failed: No space left on device"},
      {{"extract", "big.fax", "all", "-o", "full/p%d.pdf"}, "No space left on device"},
      {{"extract", "big.fax", "all", "-o", "full/all.tif"}, "No space left on device"},
      {{"convert", "big.fax", "-o", "full/%f-%d.png"}, "faxpage: full/big-"},
      {{"extract", "big.fax", "all", "-o", "full/p%d.pbm"}, "No space left on device"},
      {{"extract", "big.fax", "all", "-o", "full/p%d.pgm"}, "No space left on device"},
      {{"create", "full/copy.fax", "big.fax"}, "No space left on device"},
      {{"recover", "big.fax", "-o", "full/fixed.fax"}, "No space left on device"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.args, dir.path().string());
    EXPECT_EQ(run.status, 1) << Line(c.args) << "\n" << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << Line(c.args) << "\n" << run.err;
    // Neither the output nor a hidden file of it.
    EXPECT_EQ(FolderEntries(dir.File("full")), std::vector<std::string>{}) << Line(c.args);
  }
}

// The tool run by the shell with its standard output redirected as redirect says ("> /dev/full",
// ">&-"); the status and what it said on standard error.
ToolRun RunWithStdout(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& redirect) {
  std::string line = "cd '" + cwd + "' && '" FAXPAGE_TOOL_PATH "'";
  for (const std::string& word : args) line += " '" + word + "'";
  line += " " + redirect + " 2>'" + cwd + "/stderr.txt'";
  const int status = std::system(line.c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ReadBytes(cwd + "/stderr.txt");
  run.err.assign(err.begin(), err.end());
  fs::remove(cwd + "/stderr.txt");
  return run;
}

TEST(ToolReports, AReportThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  // Enough pages that check's and info's reports outgrow a stdio buffer.
  std::vector<PageRecipe> pages(300, StripedPage(40));
  WriteBytes(dir.File("f.fax"), BuildFaxFile(pages));
  WriteBytes(dir.File("one.fax"), BuildFaxFile({StripedPage(40)}));
  const std::vector<std::vector<std::string>> commands = {
      {"info", "f.fax"},
      {"info", "one.fax"},
      {"info", "f.fax", "--json"},
      {"check", "f.fax"},
      {"check", "one.fax", "f.fax"},
      {"extract", "f.fax", "1-3", "-o", "-", "--format", "pbm"},
      {"recover", "one.fax", "-o", "fixed.fax", "--report", "-"},
      {"--help"},
  };
  for (const std::string redirect : {">/dev/full", ">&-"}) {
    for (const std::vector<std::string>& args : commands) {
      // A closed standard output is never the descriptor of a file a command opens (recover's
      // output here): the tool holds its number until the report fails on it.
      const std::string name = Line(args) + " " + redirect;
      const ToolRun run = RunWithStdout(args, dir.path().string(), redirect);
      EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
      EXPECT_NE(run.err.find("faxpage: (standard output): "), std::string::npos) << name << "\n"
                                                                                 << run.err;
      if (std::string(redirect) == ">/dev/full") {
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << name << "\n"
                                                                              << run.err;
      }
      // recover puts its file in place only once the report is out.
      EXPECT_EQ(FolderEntries(dir.path().string()), (std::vector<std::string>{"f.fax", "one.fax"}))
          << name;
    }
  }
  // Standard output that takes the report: the same commands succeed.
  EXPECT_EQ(RunWithStdout({"check", "f.fax"}, dir.path().string(), ">/dev/null").status, 0);
  EXPECT_EQ(RunWithStdout({"info", "f.fax", "--json"}, dir.path().string(), ">/dev/null").status,
            0);
}

// A signal while convert holds a hidden file for every page of a long file (the test build of
// the tool waits before putting the first in place): all of them go with the process, however
// many there are.
TEST(ToolOutputSignals, EndingConvertRemovesTheHiddenFileOfEveryPage) {
  TempDir dir;
  TempDir markers;
  constexpr int kPages = 150;
  WriteBytes(dir.File("many.fax"), BuildFaxFile(std::vector<PageRecipe>(kPages, StripedPage(8))));
  fs::create_directories(dir.File("png"));
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string marker = markers.File("paused-" + std::to_string(signal));
    RunningTool tool({"convert", "many.fax", "-o", "png/%f-%03d.png"}, dir.path().string(),
                     {{"FAXPAGE_TEST_PAUSE_BEFORE_COMMIT", marker}}, true);
    ASSERT_TRUE(tool.started());
    for (int tick = 0; tick < 1000 && !fs::exists(marker); ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << "convert never reached its first commit";
    EXPECT_EQ(FolderEntries(dir.File("png")).size(), static_cast<std::size_t>(kPages));
    tool.Signal(signal);
    const int status = tool.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(FolderEntries(dir.File("png")), std::vector<std::string>{}) << "signal " << signal;
  }
}

// --strict: a damaged page is the command's failure, and nothing of the file is written.
TEST(ToolStrict, ADamagedPageWritesNoOutput) {
  TempDir dir;
  PageRecipe cut = StripedPage(40);
  cut.data.resize(cut.data.size() / 2);
  WriteBytes(dir.File("damaged.fax"), BuildFaxFile({StripedPage(40), cut, StripedPage(40)}));
  WriteBytes(dir.File("good.fax"), BuildFaxFile({StripedPage(40), StripedPage(40)}));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> written;  // what the folder holds afterwards besides the inputs
  };
  const Case cases[] = {
      {{"extract", "damaged.fax", "all", "-o", "all.pdf"}, {}},
      {{"extract", "damaged.fax", "all", "-o", "all.tif"}, {}},
      {{"extract", "damaged.fax", "all", "-o", "p%d.pdf"}, {}},
      {{"extract", "damaged.fax", "all", "-o", "p%d.png"}, {}},
      {{"extract", "damaged.fax", "2", "-o", "p.pbm"}, {}},
      {{"convert", "damaged.fax", "good.fax", "-o", "out-%f.pdf"}, {"out-good.pdf"}},
      {{"convert", "damaged.fax", "good.fax", "-o", "%f-%d.png"}, {"good-1.png", "good-2.png"}},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "damaged.fax" && name != "good.fax") fs::remove_all(entry.path());
    }
    std::vector<std::string> args = c.args;
    args.push_back("--strict");
    const ToolRun run = RunTool(args, dir.path().string());
    EXPECT_EQ(run.status, 1) << Line(args) << "\n" << run.err;
    EXPECT_NE(run.err.find("faxpage: damaged.fax: page 2 is damaged: "), std::string::npos)
        << Line(args) << "\n"
        << run.err;
    std::vector<std::string> expected = {"damaged.fax", "good.fax"};
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(dir.path().string()), expected) << Line(args);
  }
  // To standard output: nothing at all.
  const ToolRun streamed =
      RunTool({"extract", "damaged.fax", "all", "-o", "-", "--format", "pbm", "--strict"},
              dir.path().string());
  EXPECT_EQ(streamed.status, 1);
  EXPECT_EQ(streamed.out, "");
}

}  // namespace
}  // namespace faxtest
