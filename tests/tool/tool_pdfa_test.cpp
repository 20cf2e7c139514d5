// PDF/A-1b output (extract and convert --pdfa), judged by PDFBox's preflight, the validator
// Debian ships: every kind of page passes it, the plain PDF of the same pages fails it, and a
// PDF/A broken in any of the parts that make it one fails it too, so the verdicts mean
// something. The CCITT data stay byte for byte as stored.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faxpage/faxpage.h"
#include "peer_commands.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

namespace fs = std::filesystem;

// Rows of short runs of both colours, different for every seed.
BitPage Stripes(int width, int height, int seed) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, ((x / (3 + seed)) + y / (2 + seed)) % 3 == 0);
  return page;
}

class ToolPdfa : public ::testing::Test {
 protected:
  void SetUp() override {
    FAXTEST_NEED_PEER(HasPreflight(),
                      "PDFBox's preflight is not installed (./dev.sh setup installs it)");
    fine_ = Stripes(1728, 2292, 1);
    standard_ = Stripes(1728, 1146, 2);
    WritePbm(dir.File("fine.pbm"), fine_);
    WritePbm(dir.File("standard.pbm"), standard_);
  }
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path().string()); }
  // The validator's verdict on a file of dir: its exit status and what it said.
  Command Validate(const std::string& name) { return Preflight(dir.File(name)); }

  BitPage fine_;
  BitPage standard_;
  TempDir dir;
};

// Each kind of page on its own, and all of them in one document, plain and as PDF/A.
TEST_F(ToolPdfa, EveryKindOfPagePassesAsPdfaWhereThePlainPdfFails) {
  // As the tool writes them: both codings at both resolutions.
  ASSERT_EQ(Run({"create", "kinds.fax", "fine.pbm", "--g4", "--no-scale"}).status, 0);
  ASSERT_EQ(Run({"add", "kinds.fax", "standard.pbm", "--g4", "--standard"}).status, 0);
  ASSERT_EQ(Run({"add", "kinds.fax", "fine.pbm", "--g3"}).status, 0);
  ASSERT_EQ(Run({"add", "kinds.fax", "standard.pbm", "--g3", "--standard"}).status, 0);
  // From other writers: two-dimensional Group 3 with fill bits, re-encoded as Group 4; a
  // Group 4 page cut half way, damaged, its rows re-encoded; one-dimensional Group 3 with fill
  // bits, passed as it is.
  PageRecipe twoD = LibtiffPageRecipe(fine_, TiffCoding::kGroup3TwoDFillBits, true);
  PageRecipe cut = LibtiffPageRecipe(standard_, TiffCoding::kGroup4, false);
  cut.data.resize(cut.data.size() / 2);
  PageRecipe filled = LibtiffPageRecipe(standard_, TiffCoding::kGroup3OneDFillBits, false);
  WriteBytes(dir.File("others.fax"), BuildFaxFile({twoD, cut, filled}));

  struct Case {
    const char* name;
    const char* file;
    const char* pages;
  };
  const Case cases[] = {
      {"Group 4 fine", "kinds.fax", "1"},
      {"Group 4 standard", "kinds.fax", "2"},
      {"Group 3 fine", "kinds.fax", "3"},
      {"Group 3 standard", "kinds.fax", "4"},
      {"two-dimensional Group 3, re-encoded", "others.fax", "1"},
      {"damaged Group 4, re-encoded", "others.fax", "2"},
      {"one-dimensional Group 3 with fill bits", "others.fax", "3"},
      {"several pages, labelled 4, 1, 2", "kinds.fax", "4,1-2"},
      {"every page", "kinds.fax", "all"},
  };
  for (const Case& c : cases) {
    for (const bool pdfa : {false, true}) {
      const std::string pdf = std::string(pdfa ? "pdfa-" : "plain-") + c.name + ".pdf";
      std::vector<std::string> args = {"extract", c.file, c.pages, "-o", pdf};
      if (pdfa) args.push_back("--pdfa");
      const ToolRun run = Run(args);
      ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
      const Command verdict = Validate(pdf);
      if (pdfa) {
        EXPECT_EQ(verdict.status, 0) << c.name << ":\n" << verdict.out;
        EXPECT_NE(verdict.out.find("is a valid PDF/A-1b file"), std::string::npos) << verdict.out;
      } else {
        // A plain PDF has no metadata and no output intent.
        EXPECT_EQ(verdict.status, 255) << c.name << ":\n" << verdict.out;
        EXPECT_NE(verdict.out.find("7.1 : Error on MetaData"), std::string::npos) << verdict.out;
      }
    }
  }
}

// A PDF/A of ours broken in one place at a time, by a replacement of the same length so that
// the file's offsets hold: each part the validator needs, taken away, fails it.
TEST_F(ToolPdfa, APdfaBrokenOnPurposeFailsTheValidator) {
  ASSERT_EQ(Run({"create", "two.fax", "fine.pbm", "standard.pbm"}).status, 0);
  ASSERT_EQ(Run({"extract", "two.fax", "all", "-o", "good.pdf", "--pdfa"}).status, 0);
  ASSERT_EQ(Validate("good.pdf").status, 0) << Validate("good.pdf").out;
  const Bytes good = ReadBytes(dir.File("good.pdf"));
  const std::string text(good.begin(), good.end());

  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* rule;  // the start of the validator's complaint
  };
  const Case cases[] = {
      {"no output intent", "/OutputIntents", "/OutputIntentz", "2.4.3"},
      {"the metadata's producer differs from /Info's", "<pdf:Producer>faxpage",
       "<pdf:Producer>faxpagX", "7.2"},
      {"not marked as PDF/A-1", "<pdfaid:part>1<", "<pdfaid:part>2<", "7.11"},
      {"no end of line before an endstream", "\nendstream", " endstream", "1.2.2"},
  };
  for (const Case& c : cases) {
    std::string broken = text;
    const std::size_t at = broken.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    broken.replace(at, std::string(c.from).size(), c.to);
    WriteBytes(dir.File("broken.pdf"), Bytes(broken.begin(), broken.end()));
    const Command verdict = Validate("broken.pdf");
    EXPECT_EQ(verdict.status, 255) << c.name << ":\n" << verdict.out;
    EXPECT_NE(verdict.out.find(std::string("\n") + c.rule), std::string::npos) << c.name << ":\n"
                                                                               << verdict.out;
  }
}

// The title is the fax file's name, as valid text whatever bytes the name has; the data and
// page labels are those of the plain PDF.
TEST_F(ToolPdfa, TitledWithTheFileNameAndCarryingTheStoredDataUnchanged) {
  const std::string name = "Fax & <\xC3\xA9t\xC3\xA9> \xFF.fax";
  ASSERT_EQ(Run({"create", name, "fine.pbm", "--g3"}).status, 0);
  ASSERT_EQ(Run({"add", name, "standard.pbm", "--g4", "--standard"}).status, 0);
  ASSERT_EQ(Run({"extract", dir.File(name), "all", "-o", "named.pdf", "--pdfa"}).status, 0);
  const Command verdict = Validate("named.pdf");
  EXPECT_EQ(verdict.status, 0) << verdict.out;
  const Command info = Shell("pdfinfo " + Quoted(dir.File("named.pdf")));
  EXPECT_NE(info.out.find("Title:           Fax & <\xC3\xA9t\xC3\xA9> \xEF\xBF\xBD.fax\n"),
            std::string::npos)
      << info.out;
  const Command meta = Shell("pdfinfo -meta " + Quoted(dir.File("named.pdf")));
  EXPECT_NE(meta.out.find(">Fax &amp; &lt;\xC3\xA9t\xC3\xA9&gt; \xEF\xBF\xBD.fax</rdf:li>"),
            std::string::npos)
      << meta.out;

  const faxpage::FaxFile file = faxpage::FaxFile::Open(dir.File(name));
  const std::string prefix = dir.File("stream");
  ASSERT_EQ(
      Shell("pdfimages -ccitt " + Quoted(dir.File("named.pdf")) + " " + Quoted(prefix)).status, 0);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const Bytes stream = ReadBytes(prefix + "-00" + std::to_string(i) + ".ccitt");
    EXPECT_TRUE(stream == file.ReadData(i)) << "page " << i + 1;
  }
}

TEST_F(ToolPdfa, ConvertWritesPdfaOnEveryCoreAndOnlyPdfCanBeOne) {
  ASSERT_EQ(Run({"create", "a.fax", "fine.pbm"}).status, 0);
  ASSERT_EQ(Run({"create", "b.fax", "standard.pbm", "fine.pbm", "--g3"}).status, 0);
  const ToolRun convert = Run({"convert", "a.fax", "b.fax", "-o", "out/%f.pdf", "--pdfa"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  for (const char* pdf : {"out/a.pdf", "out/b.pdf"}) {
    const Command verdict = Validate(pdf);
    EXPECT_EQ(verdict.status, 0) << pdf << ":\n" << verdict.out;
  }

  const ToolRun tiff = Run({"convert", "a.fax", "-o", "out/%f.tif", "--pdfa"});
  EXPECT_EQ(tiff.status, 2) << tiff.err;
  EXPECT_NE(tiff.err.find("only a PDF output can be one"), std::string::npos) << tiff.err;
  const ToolRun png = Run({"extract", "a.fax", "1", "-o", "page.png", "--pdfa"});
  EXPECT_EQ(png.status, 2) << png.err;
  EXPECT_NE(png.err.find("only a PDF output can be one"), std::string::npos) << png.err;
  EXPECT_FALSE(fs::exists(dir.File("out/a.tif")));
  EXPECT_FALSE(fs::exists(dir.File("page.png")));
}

}  // namespace
}  // namespace faxtest
