// The trees of a PDF that name every page, run as the tool on fax files of many tiny pages: the
// page tree and the page labels' number tree at each depth they take (a node alone, a node
// full, one page or run more, a third level), read back by pdfimages (the pages in their order)
// and qpdf (the labels), and a PDF/A of more pages and label runs than an archival array may
// hold, judged by PDFBox's preflight.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peer_commands.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

class ToolPdfTrees : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }

  // Page k of the files made here is 16 pixels wide and 1 + 37k mod 251 rows tall, so that a
  // page out of its place shows in the heights pdfimages lists.
  static int Rows(int page) { return 1 + page * 37 % 251; }

  // A fax file of pages such pages, made by the tool from a netpbm stream.
  void MakeFax(const std::string& name, int pages) {
    {
      std::ofstream stream(dir.File(name + ".pbm"), std::ios::binary);
      for (int page = 1; page <= pages; ++page) {
        stream << "P4\n16 " << Rows(page) << "\n";
        for (int y = 0; y < Rows(page); ++y) stream << (y % 2 == 0 ? "\xF0\x0F" : "\x0F\xF0");
      }
    }
    ASSERT_EQ(Run({"create", name, name + ".pbm", "--no-scale"}).status, 0);
  }

  // The pages of a file of pages pages in page order, or the odd ones and then the even ones
  // (from three pages on, every page a run of page numbers of its own).
  static std::vector<int> Order(int pages, bool oddThenEven) {
    std::vector<int> order;
    for (int page = 1; page <= pages; page += oddThenEven ? 2 : 1) order.push_back(page);
    for (int page = 2; oddThenEven && page <= pages; page += 2) order.push_back(page);
    return order;
  }
  // The list of pages extract takes for order.
  static std::string PageList(const std::vector<int>& order) {
    std::string list;
    for (const int page : order) list += (list.empty() ? "" : ",") + std::to_string(page);
    return list;
  }

  // Checks that pdf holds the pages of order, in that order, each labelled with its number.
  void CheckPages(const std::string& pdf, const std::vector<int>& order, const std::string& what) {
    const std::string path = Quoted(dir.File(pdf));
    const Command check = Shell("qpdf --check " + path);
    EXPECT_EQ(check.status, 0) << what << "\n" << check.out;
    const Command images = Shell("pdfimages -list " + path + " | awk 'NR > 2 { print $1, $5 }'");
    std::string expected;
    for (std::size_t i = 0; i < order.size(); ++i)
      expected += std::to_string(i + 1) + " " + std::to_string(Rows(order[i])) + "\n";
    EXPECT_TRUE(images.out == expected) << what << ": pages out of order or missing";
    // Every page's label, as qpdf works it out from the runs.
    const Command labels =
        Shell("qpdf --json=2 --json-key=pages " + path + " | jq -r '.pages[] | .label[\"/St\"]'");
    std::string numbers;
    for (const int page : order) numbers += std::to_string(page) + "\n";
    EXPECT_TRUE(labels.out == numbers) << what << ": labels\n" << labels.out.substr(0, 200);
  }

  TempDir dir;
};

TEST_F(ToolPdfTrees, TreesOfEveryDepthHoldEveryPageInOrderWithItsLabel) {
  struct Case {
    int pages;
    bool oddThenEven;
  };
  // Nodes hold 64 children: one page; 64 pages or runs in one node; 65 in two levels; 4,096
  // pages filling two levels; 4,097 pages and runs in three.
  const Case cases[] = {{1, false}, {64, true}, {65, true}, {4096, false}, {4097, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.pages) + (c.oddThenEven ? " pages, odd then even" : " pages");
    const std::string fax = std::to_string(c.pages) + ".fax";
    MakeFax(fax, c.pages);
    const std::vector<int> order = Order(c.pages, c.oddThenEven);
    const std::string pdf = std::to_string(c.pages) + ".pdf";
    const ToolRun run = Run({"extract", fax, PageList(order), "-o", pdf});
    ASSERT_EQ(run.status, 0) << what << ": " << run.err;
    CheckPages(pdf, order, what);
  }
}

// More pages, and more runs of page numbers, than a PDF/A-1 array may hold (8,191 elements):
// the trees hold them in nodes of a few, so the PDF/A is still one.
TEST_F(ToolPdfTrees, MorePagesAndLabelRunsThanAnArchivalArrayHoldsStillMakeAPdfa) {
  FAXTEST_NEED_PEER(HasPreflight(),
                    "PDFBox's preflight is not installed (./dev.sh setup installs it)");
  MakeFax("tiny.fax", 8200);
  const std::vector<int> order = Order(8200, true);
  const ToolRun run = Run({"extract", "tiny.fax", PageList(order), "-o", "tiny.pdf", "--pdfa"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Command verdict = Preflight(dir.File("tiny.pdf"));
  EXPECT_EQ(verdict.status, 0) << verdict.out;
  CheckPages("tiny.pdf", order, "8,200 pages as a PDF/A");
}

}  // namespace
}  // namespace faxtest
