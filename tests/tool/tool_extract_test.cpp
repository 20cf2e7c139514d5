// faxpage extract, thumbs and check, run as a process.
#include <gtest/gtest.h>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

class ToolExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<PageSpec> pages(3);
    WriteBytes(dir.File("three.fax"), BuildFaxFile(pages));
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  TempDir dir;
};

TEST_F(ToolExtract, PagesOutsideTheFileAreRefusedBeforeAnythingIsWritten) {
  for (const char* pages : {"4", "2-4", "1,5", "4-last"}) {
    const ToolRun run = Run({"extract", "three.fax", pages, "-o", "page-%d.png"});
    EXPECT_EQ(run.status, 1) << pages;
    EXPECT_NE(run.err.find("does not exist (the file has 3 pages)"), std::string::npos) << run.err;
  }
  const ToolRun backwards = Run({"extract", "three.fax", "3-1", "-o", "pages.tif"});
  EXPECT_EQ(backwards.status, 1);
  EXPECT_EQ(backwards.err, "faxpage: three.fax: page range 3-1 runs backwards\n");
  EXPECT_EQ(FolderEntries(dir.path().string()), std::vector<std::string>{"three.fax"});
}

}  // namespace
}  // namespace faxtest
