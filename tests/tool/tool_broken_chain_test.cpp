// The reading commands on files whose chain of pages does not run forward: a page whose sizes
// lead back to itself or to a page in front. Each command ends (the chain ends at that page,
// so nothing loops) with exit status 1 and a message that names the page; the pages before it
// are still listed, checked, extracted and shown.
#include <chrono>

#include <gtest/gtest.h>

#include "faxpage/faxpage.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

struct BrokenChain {
  const char* name;
  std::size_t pages;                  // real pages written
  std::size_t breaking;               // 1-based number of the page whose sizes lead back
  std::optional<std::size_t> target;  // the page they lead to (itself when empty)
};

// pages real pages; the sizes of page breaking are rewritten to lead to target.
Bytes Broken(const BrokenChain& c, const std::string& path) {
  {
    faxpage::FaxFile file = faxpage::FaxFile::Create(path);
    for (std::size_t i = 0; i < c.pages; ++i) {
      faxpage::Bitmap page = faxpage::Bitmap::White(256, 64);
      for (int y = 8; y < 56; ++y) page.row(y)[(y + static_cast<int>(i)) % 32] = 0xF0;
      file.Append(page, i % 2 == 0 ? faxpage::Coding::kGroup4 : faxpage::Coding::kGroup3);
    }
  }
  const faxpage::FaxFile file = faxpage::FaxFile::Open(path);
  const faxpage::PageInfo& page = file.page(c.breaking - 1);
  const std::uint32_t target = file.page(c.target.value_or(c.breaking) - 1).position;
  // dataSize such that the 32-bit sum of the page's sizes comes to target - position.
  const std::uint32_t dataSize =
      target - page.position - 128u - std::uint32_t{page.thumbRowBytes} * page.thumbRows;
  Bytes bytes = ReadBytes(path);
  for (int i = 0; i < 4; ++i)
    bytes[page.position + 116 + i] = static_cast<std::uint8_t>(dataSize >> (8 * i));
  return bytes;
}

class ToolBrokenChain : public ::testing::TestWithParam<BrokenChain> {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("broken.fax"), Broken(GetParam(), dir.File("made.fax")));
  }
  TempDir dir;
};

TEST_P(ToolBrokenChain, EveryReadingCommandEndsWithStatus1NamingThePage) {
  const BrokenChain& c = GetParam();
  const std::string page = "page " + std::to_string(c.breaking) + ": ";
  const std::vector<std::vector<std::string>> commands = {
      {"info", "broken.fax"},
      {"info", "broken.fax", "--json"},
      {"check", "broken.fax"},
      {"extract", "broken.fax", "all", "-o", "page-%d.pbm"},
      {"thumbs", "broken.fax", "-o", "sheet.png"}};
  for (const auto& args : commands) {
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = RunTool(args, dir.path().string());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty(args[0] + (args.size() > 2 && args[2] == "--json" ? "_json" : "") + "_seconds",
                   std::to_string(seconds));
    EXPECT_EQ(run.status, 1) << args[0] << "\n" << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(page), std::string::npos) << args[0] << "\n"
                                                                 << run.out << run.err;
  }
  // The pages up to the one that leads back, and no more.
  const ToolRun info = RunTool({"info", "broken.fax"}, dir.path().string());
  EXPECT_NE(info.out.find("broken.fax: " + std::to_string(c.breaking) +
                          (c.breaking == 1 ? " page\n" : " pages\n")),
            std::string::npos)
      << info.out;
  for (std::size_t n = 1; n <= c.breaking; ++n)
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("page-" + std::to_string(n) + ".pbm")));
  EXPECT_FALSE(
      std::filesystem::exists(dir.path() / ("page-" + std::to_string(c.breaking + 1) + ".pbm")));
}

// check lists the break among its findings in the words the other commands end with.
TEST_P(ToolBrokenChain, CheckDescribesTheBreakAsExtractDoes) {
  const ToolRun extract =
      RunTool({"extract", "broken.fax", "all", "-o", "page-%d.pbm"}, dir.path().string());
  const std::string prefix = "faxpage: broken.fax: ";
  ASSERT_EQ(extract.err.rfind(prefix, 0), 0u) << extract.err;
  const std::string message = extract.err.substr(prefix.size());
  const ToolRun check = RunTool({"check", "broken.fax"}, dir.path().string());
  EXPECT_NE(check.out.find("broken.fax: " + message), std::string::npos) << check.out << message;
}

// A last page whose next-page position wraps around to page 1 is named as leading back there.
TEST(ToolBrokenChainWords, APageLeadingBackToPage1SaysSo) {
  TempDir dir;
  WriteBytes(dir.File("broken.fax"),
             Broken(BrokenChain{"page_3_points_back_to_page_1", 3, 3, 1}, dir.File("made.fax")));
  const ToolRun check = RunTool({"check", "broken.fax"}, dir.path().string());
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("broken.fax: page 3: its recorded sizes lead past 4 GiB, where 32-bit "
                           "file positions end (to offset 4294967296), and wrap around back to "
                           "page 1, so the next page cannot be found; the file is damaged there\n"),
            std::string::npos)
      << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolBrokenChain,
    ::testing::Values(BrokenChain{"page_2_points_at_itself", 2, 2, std::nullopt},
                      BrokenChain{"page_3_points_back_to_page_1", 3, 3, 1},
                      BrokenChain{"last_page_sizes_wrap_to_0", 3, 3, std::nullopt},
                      BrokenChain{"middle_page_sizes_wrap_to_0", 4, 2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faxtest
