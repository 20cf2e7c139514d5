// What add and delete may touch, run as a process: an edit that would write over, cut or leave
// behind bytes a page that stays is read from exits 1 with the file byte for byte as it was;
// add --in-place of several images, killed midway, leaves the file with none of its pages.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/edit_rule_files.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

const Bytes kImage{'P', '4', '\n', '1', '6', ' ', '2', '\n', 0x3C, 0x0F, 0xF0, 0xAA};

TEST(ToolEditRules, RefusesEditsThatWouldDamageAPage) {
  TempDir dir;
  WriteBytes(dir.File("page.pbm"), kImage);
  const std::string path = dir.File("f.fax");
  for (const EditRuleFile& c : EditRuleFiles()) {
    std::vector<std::vector<std::string>> refused = {
        {"delete", "f.fax", std::to_string(c.deleted + 1)},
        {"delete", "f.fax", std::to_string(c.deleted + 1), "--in-place"}};
    if (c.appendRefused) {
      refused.push_back({"add", "f.fax", "page.pbm"});
      refused.push_back({"add", "f.fax", "page.pbm", "--in-place"});
      refused.push_back({"add", "f.fax", "page.pbm", "page.pbm", "-j", "3", "--in-place"});
    }
    for (const auto& args : refused) {
      const std::string name =
          c.name + ": " + args[0] + (args.back() == "--in-place" ? " in place" : "");
      WriteBytes(path, c.bytes);
      const ToolRun run = RunTool(args, dir.path().string());
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.err.rfind("faxpage: f.fax: ", 0), 0u) << name << ": " << run.err;
      EXPECT_EQ(ReadBytes(path), c.bytes) << name;
    }
  }
}

// The pages of an add --in-place join the file when the last is written: killed with the first,
// some or all of the six pages written, the file holds its two pages and no more, as the module's
// walk and info read it; run again, the add completes.
TEST(ToolEditRules, AKilledAddInPlaceLeavesNoneOfItsPages) {
  TempDir dir;
  TempDir markers;
  std::vector<std::string> args = {"add", "f.fax"};
  for (int i = 0; i < 6; ++i) {
    const std::string image = "p" + std::to_string(i) + ".pbm";
    Bytes pbm = kImage;
    pbm.back() = static_cast<std::uint8_t>(i * 37);
    WriteBytes(dir.File(image), pbm);
    args.push_back(image);
  }
  args.push_back("--in-place");
  const Bytes original = BuildFaxFile({PageRecipe{}, PageRecipe{}});
  int runs = 0;
  for (const char* jobs : {"1", "4"}) {
    for (const int killedAt : {1, 3, 6}) {
      const std::string name =
          std::string("-j ") + jobs + ", killed at page " + std::to_string(killedAt);
      WriteBytes(dir.File("f.fax"), original);
      const std::string marker = markers.File("paused-" + std::to_string(++runs));
      std::vector<std::string> withJobs = args;
      withJobs.insert(withJobs.end(), {"-j", jobs});
      RunningTool tool(withJobs, dir.path().string(),
                       {{"FAXPAGE_TEST_PAUSE_IN_APPENDS", std::to_string(killedAt) + ":" + marker}},
                       true);
      for (int tick = 0; tick < 1000 && !std::filesystem::exists(marker); ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(std::filesystem::exists(marker)) << name << ": the add never paused";
      tool.Signal(SIGKILL);
      const int status = tool.Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;

      const Bytes left = ReadBytes(dir.File("f.fax"));
      ASSERT_GE(left.size(), original.size()) << name;
      EXPECT_TRUE(std::equal(original.begin(), original.end(), left.begin())) << name;
      const ToolRun info = RunTool({"info", "f.fax"}, dir.path().string());
      EXPECT_EQ(info.status, 0) << name;
      EXPECT_NE(info.out.find("f.fax: 2 pages"), std::string::npos) << name << ": " << info.out;

      const ToolRun again = RunTool(withJobs, dir.path().string());
      EXPECT_EQ(again.status, 0) << name << ": " << again.err;
      EXPECT_NE(RunTool({"info", "f.fax"}, dir.path().string()).out.find("f.fax: 8 pages"),
                std::string::npos)
          << name;
      EXPECT_EQ(RunTool({"check", "f.fax"}, dir.path().string()).status, 0) << name;
    }
  }
}

}  // namespace
}  // namespace faxtest
