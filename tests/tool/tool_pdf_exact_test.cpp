// PDFs the tool writes, plain and PDF/A, drawn by every renderer and decoder at the fax
// resolution to exactly the fax page's pixels (poppler's pdftoppm and pdfimages, ghostscript,
// MuPDF's mutool extract, pdf.js in headless Chromium), and read back by create to the same
// pages: the pages that are one CCITT image filling the page are taken as that image, the rest
// rendered.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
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

// A page of every kind the tool writes to PDF.
struct PageKind {
  const char* name;
  bool group3;
  bool fine;
  int width;
  int height;
};

constexpr PageKind kKinds[] = {
    {"Group 3 standard", true, false, 1728, 1146},
    {"Group 3 fine", true, true, 1728, 2292},
    {"Group 4 standard", false, false, 1728, 1146},
    {"Group 4 fine", false, true, 1728, 2292},
    {"Group 3 standard, odd height", true, false, 1728, 1143},
    // Whole numbers of points: 1127 rows at 98 dpi are 828 points, 1632 x 2254 fine pixels 8 x
    // 11.5 inches.
    {"Group 3 standard, 1127 rows, 828 points", true, false, 1728, 1127},
    {"Group 4 fine, 8 x 11.5 inches", false, true, 1632, 2254},
    {"Group 4 fine, odd height", false, true, 1728, 2291},
    {"Group 4 standard, odd height, 2048 wide", false, false, 2048, 1457},
    {"Group 3 fine, odd height, 2432 wide", true, true, 2432, 3001},
};

// Runs of 1 to 24 pixels of either colour on every row, different for every seed: a renderer
// that drops, doubles or shifts a single row or column changes the page.
BitPage Runs(int width, int height, std::uint32_t seed) {
  BitPage page = BitPage::White(width, height);
  std::uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    bool black = y % 2 == 0;
    for (int x = 0; x < width;) {
      state = state * 1664525u + 1013904223u;
      const int run = 1 + static_cast<int>((state >> 16) % 24);
      for (int end = std::min(width, x + run); x < end; ++x) page.Set(x, y, black);
      black = !black;
    }
  }
  return page;
}

// How one peer turns the pages of a PDF into image files: the file of each page (page i + 1 at
// 204 x ydpis[i] dpi), or "" for one that failed (with the reason added to a test failure).
using Render = std::function<std::vector<std::string>(const TempDir&, const std::string& pdf,
                                                      const std::vector<int>& ydpis)>;
struct Renderer {
  const char* name;
  const char* program;  // what must be installed
  bool (*available)();
  Render render;
};

// Test names show the program.
void PrintTo(const Renderer& renderer, std::ostream* out) {
  *out << renderer.name;
}

std::string Run(const std::string& line, const std::string& output) {
  const Command command = Shell(line);
  EXPECT_EQ(command.status, 0) << line << "\n" << command.out;
  return command.status == 0 ? output : "";
}

// A peer that draws one page per run, as render(dir, pdf, page from 1, ydpi).
Render EachPage(std::function<std::string(const TempDir&, const std::string&, int, int)> render) {
  return [render](const TempDir& dir, const std::string& pdf, const std::vector<int>& ydpis) {
    std::vector<std::string> images;
    for (std::size_t i = 0; i < ydpis.size(); ++i)
      images.push_back(render(dir, pdf, static_cast<int>(i) + 1, ydpis[i]));
    return images;
  };
}

template <const char* kProgram>
bool Installed() {
  return HasProgram(kProgram);
}
constexpr char kPdftoppm[] = "pdftoppm";
constexpr char kGs[] = "gs";
constexpr char kPdfimages[] = "pdfimages";
constexpr char kMutool[] = "mutool";

const Renderer kRenderers[] = {
    {"pdftoppm", kPdftoppm, Installed<kPdftoppm>,
     EachPage([](const TempDir& dir, const std::string& pdf, int page, int ydpi) {
       const std::string out = dir.File("pdftoppm-" + std::to_string(page));
       const std::string n = std::to_string(page);
       return Run("pdftoppm -mono -singlefile -rx 204 -ry " + std::to_string(ydpi) + " -f " + n +
                      " -l " + n + " " + Quoted(pdf) + " " + Quoted(out),
                  out + ".pbm");
     })},
    {"gs", kGs, Installed<kGs>,
     EachPage([](const TempDir& dir, const std::string& pdf, int page, int ydpi) {
       const std::string out = dir.File("gs-" + std::to_string(page) + ".pbm");
       const std::string n = std::to_string(page);
       return Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x" + std::to_string(ydpi) +
                      " -dFirstPage=" + n + " -dLastPage=" + n + " -sOutputFile=" + Quoted(out) +
                      " " + Quoted(pdf),
                  out);
     })},
    {"pdfimages", kPdfimages, Installed<kPdfimages>,
     EachPage([](const TempDir& dir, const std::string& pdf, int page, int) {
       const std::string out = dir.File("pdfimages-" + std::to_string(page));
       const std::string n = std::to_string(page);
       return Run("pdfimages -png -f " + n + " -l " + n + " " + Quoted(pdf) + " " + Quoted(out),
                  out + "-000.png");
     })},
    {"mutool", kMutool, Installed<kMutool>,
     [](const TempDir& dir, const std::string& pdf, const std::vector<int>& ydpis) {
       // mutool extract writes every image of the document, named by object number, in the
       // current folder: in page order for the tool's PDFs.
       const fs::path folder = dir.path() / "mutool";
       fs::create_directories(folder);
       std::vector<std::string> images;
       if (Run("cd " + Quoted(folder.string()) + " && mutool extract " + Quoted(pdf), "x").empty())
         return std::vector<std::string>(ydpis.size());
       for (const auto& entry : fs::directory_iterator(folder)) images.push_back(entry.path());
       std::sort(images.begin(), images.end());
       EXPECT_EQ(images.size(), ydpis.size());
       images.resize(ydpis.size());
       return images;
     }},
    // pdf.js, the viewer of Firefox and of many web applications, in headless Chromium: every
    // page in one browser, drawn with the transform that maps a point to 204 / 72 by ydpi / 72
    // canvas pixels.
    {"pdfjs", "pdf.js in headless Chromium (./dev.sh setup installs it)", HasPdfJs,
     [](const TempDir& dir, const std::string& pdf, const std::vector<int>& ydpis) {
       std::vector<PdfJsPage> pages;
       std::vector<std::string> images;
       for (std::size_t i = 0; i < ydpis.size(); ++i) {
         images.push_back(dir.File("pdfjs-" + std::to_string(i + 1) + ".pbm"));
         pages.push_back({pdf, static_cast<int>(i) + 1, 204, ydpis[i], images.back()});
       }
       const Command drawn = DrawWithPdfJs(dir.File("pdfjs-job.json"), pages);
       EXPECT_EQ(drawn.status, 0) << drawn.out;
       if (drawn.status != 0) return std::vector<std::string>(ydpis.size());
       return images;
     }},
};

// A fax file of every kind of page, made by the tool from PBMs, and the PDFs it extracts:
// plain and PDF/A.
class ToolPdfExact : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    pages_ = new std::vector<BitPage>;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
      const PageKind& kind = kKinds[i];
      pages_->push_back(Runs(kind.width, kind.height, static_cast<std::uint32_t>(i)));
      const std::string pbm = dir_->File("page" + std::to_string(i) + ".pbm");
      WritePbm(pbm, pages_->back());
      const ToolRun add =
          RunTool({i == 0 ? "create" : "add", "pages.fax", pbm, kind.group3 ? "--g3" : "--g4",
                   kind.fine ? "--fine" : "--standard", "--no-scale"},
                  dir_->path().string());
      ASSERT_EQ(add.status, 0) << add.err;
    }
    for (const bool pdfa : {false, true}) {
      std::vector<std::string> args = {"extract", "pages.fax", "all", "-o", PdfName(pdfa)};
      if (pdfa) args.push_back("--pdfa");
      const ToolRun pdf = RunTool(args, dir_->path().string());
      ASSERT_EQ(pdf.status, 0) << pdf.err;
    }
  }
  static void TearDownTestSuite() {
    delete pages_;
    delete dir_;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static std::string PdfName(bool pdfa) { return pdfa ? "pages-pdfa.pdf" : "pages.pdf"; }

  static TempDir* dir_;
  static std::vector<BitPage>* pages_;
  TempDir dir;
};

TempDir* ToolPdfExact::dir_ = nullptr;
std::vector<BitPage>* ToolPdfExact::pages_ = nullptr;

class ToolPdfRenderers : public ToolPdfExact,
                         public ::testing::WithParamInterface<std::tuple<Renderer, bool>> {};

TEST_P(ToolPdfRenderers, DrawEveryKindOfPageAsItsExactPixels) {
  const auto& [renderer, pdfa] = GetParam();
  FAXTEST_NEED_PEER(renderer.available(), std::string(renderer.program) + " is not installed");
  std::vector<int> ydpis;
  for (const PageKind& kind : kKinds) ydpis.push_back(kind.fine ? 196 : 98);
  const std::vector<std::string> images = renderer.render(dir, File(PdfName(pdfa)), ydpis);
  ASSERT_EQ(images.size(), std::size(kKinds));
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    const PageKind& kind = kKinds[i];
    if (images[i].empty()) continue;
    const BitPage drawn = ReadPage(images[i]);
    EXPECT_EQ(drawn.width, kind.width) << renderer.name << ", " << kind.name;
    EXPECT_EQ(drawn.height, kind.height) << renderer.name << ", " << kind.name;
    EXPECT_TRUE(drawn == (*pages_)[i]) << renderer.name << ", " << kind.name << ": "
                                       << DifferingPixels(drawn, (*pages_)[i]) << " pixels differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, ToolPdfRenderers,
                         ::testing::Combine(::testing::ValuesIn(kRenderers), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_pdfa" : "_plain");
                         });

// Group 3 as other writers store it reaches pdf.js as exactly as the tool's own pages: the
// one-dimensional forms pass unchanged (EOLs with and without fill bits, the form browsers'
// viewers are known to draw wrong when it is declared byte-aligned), the two-dimensional one is
// re-encoded as Group 4; in a plain PDF and a PDF/A alike.
TEST_F(ToolPdfExact, PdfJsDrawsGroup3OfOtherWritersExactly) {
  FAXTEST_NEED_PEER(HasPdfJs(), "pdf.js in headless Chromium is not installed (./dev.sh setup)");
  const BitPage fine = Runs(1728, 2292, 21);
  const BitPage standard = Runs(1728, 1146, 22);
  WriteBytes(dir.File("libtiff.fax"),
             BuildFaxFile({LibtiffPageRecipe(fine, TiffCoding::kGroup3OneD, true),
                           LibtiffPageRecipe(standard, TiffCoding::kGroup3OneDFillBits, false),
                           LibtiffPageRecipe(fine, TiffCoding::kGroup3TwoDFillBits, true)}));
  const BitPage* expected[] = {&fine, &standard, &fine};
  const int ydpis[] = {196, 98, 196};
  for (const bool pdfa : {false, true}) {
    const std::string pdf = dir.File(pdfa ? "libtiff-pdfa.pdf" : "libtiff.pdf");
    std::vector<std::string> args = {"extract", "libtiff.fax", "all", "-o", pdf};
    if (pdfa) args.push_back("--pdfa");
    const ToolRun run = RunTool(args, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<PdfJsPage> pages;
    for (int i = 0; i < 3; ++i)
      pages.push_back({pdf, i + 1, 204, ydpis[i], pdf + "-" + std::to_string(i + 1) + ".pbm"});
    const Command drawn = DrawWithPdfJs(dir.File("job.json"), pages);
    ASSERT_EQ(drawn.status, 0) << drawn.out;
    for (int i = 0; i < 3; ++i) {
      const BitPage page = ReadPage(pages[i].out);
      EXPECT_TRUE(page == *expected[i]) << pdf << ", page " << i + 1 << ": "
                                        << DifferingPixels(page, *expected[i]) << " pixels differ";
    }
  }
}

// The pages of the fax file at path, decoded, with their geometry.
struct FaxPages {
  std::vector<faxpage::PageInfo> info;
  std::vector<BitPage> pixels;
  std::vector<std::vector<std::uint8_t>> data;
};

FaxPages ReadFax(const std::string& path) {
  const faxpage::FaxFile file = faxpage::FaxFile::Open(path);
  FaxPages pages;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const faxpage::DecodedPage decoded = file.Decode(i);
    EXPECT_FALSE(decoded.damage.damaged) << path << ", page " << i + 1;
    BitPage page = BitPage::White(decoded.image.width, decoded.image.height);
    for (int y = 0; y < page.height; ++y)
      std::copy_n(decoded.image.row(y), page.stride, page.rows.begin() + y * page.stride);
    page.ClearPadding();
    pages.info.push_back(file.page(i));
    pages.pixels.push_back(std::move(page));
    pages.data.push_back(file.ReadData(i));
  }
  return pages;
}

TEST_F(ToolPdfExact, AFaxWrittenToPdfComesBackUnchanged) {
  const FaxPages original = ReadFax(File("pages.fax"));
  // Without a coding asked for every page becomes Group 4; with --g3, Group 3. The pages whose
  // coding stays keep their data byte for byte.
  for (const bool group3 : {false, true}) {
    const std::string back = group3 ? "back3.fax" : "back4.fax";
    const ToolRun create =
        RunTool({"create", back, File("pages.pdf"), group3 ? "--g3" : "--g4"}, dir.path().string());
    ASSERT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(create.err, "");
    const FaxPages read = ReadFax(dir.File(back));
    ASSERT_EQ(read.info.size(), original.info.size());
    for (std::size_t i = 0; i < read.info.size(); ++i) {
      const std::string page = back + ", " + kKinds[i].name;
      EXPECT_EQ(read.info[i].width, original.info[i].width) << page;
      EXPECT_EQ(read.info[i].height, original.info[i].height) << page;
      EXPECT_EQ(read.info[i].fine, original.info[i].fine) << page;
      EXPECT_TRUE(read.pixels[i] == original.pixels[i]) << page;
      if (kKinds[i].group3 == group3) {
        EXPECT_TRUE(read.data[i] == original.data[i]) << page;
      }
    }
  }
  // --standard asks for nothing of a page that is a fax page already.
  const ToolRun standard =
      RunTool({"create", "standard.fax", File("pages.pdf"), "--standard"}, dir.path().string());
  ASSERT_EQ(standard.status, 0) << standard.err;
  EXPECT_TRUE(ReadFax(dir.File("standard.fax")).pixels == original.pixels);

  // libtiff's tiff2pdf writes fax pages the same way, with lengths of four places.
  if (!HasProgram("tiff2pdf")) GTEST_SKIP() << "tiff2pdf is not installed";
  ASSERT_EQ(
      RunTool({"extract", File("pages.fax"), "all", "-o", "pages.tif"}, dir.path().string()).status,
      0);
  const Command tiff2pdf = Shell("tiff2pdf -o " + Quoted(dir.File("tiff2pdf.pdf")) + " " +
                                 Quoted(dir.File("pages.tif")));
  ASSERT_EQ(tiff2pdf.status, 0) << tiff2pdf.out;
  ASSERT_EQ(RunTool({"create", "tiff2pdf.fax", "tiff2pdf.pdf"}, dir.path().string()).status, 0);
  EXPECT_TRUE(ReadFax(dir.File("tiff2pdf.fax")).pixels == original.pixels);
}

// A page whose image is drawn otherwise than the writer drew it: the PDF of the fax's fine
// Group 4 page, as qpdf's editable form, with one piece of its text replaced.
TEST_F(ToolPdfExact, APageIsTakenAsItsImageOnlyWhenItDrawsExactlyThatImage) {
  ASSERT_EQ(
      RunTool({"extract", File("pages.fax"), "4", "-o", "one.pdf"}, dir.path().string()).status, 0);
  ASSERT_EQ(Shell("qpdf --qdf --object-streams=disable " + Quoted(dir.File("one.pdf")) + " " +
                  Quoted(dir.File("one.qdf")))
                .status,
            0);
  const Bytes qdf = ReadBytes(dir.File("one.qdf"));
  const std::string text(qdf.begin(), qdf.end());
  const BitPage& page = (*pages_)[3];
  BitPage inverted = page;
  for (std::uint8_t& byte : inverted.rows) byte = static_cast<std::uint8_t>(~byte);
  inverted.ClearPadding();

  struct Edit {
    const char* from;
    const char* to;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    const BitPage* expected;  // null: rendered, so not the image's pixels
  };
  const Edit blackIs1{"/K -1", "/K -1 /BlackIs1 true"};
  const Case cases[] = {
      {"black is 1: drawn inverted", {blackIs1}, &inverted},
      {"black is 1, decoded inverted",
       {blackIs1, {"/ColorSpace /DeviceGray", "/ColorSpace /DeviceGray /Decode [1 0]"}},
       &page},
      {"rows aligned on bytes, which these data are not",
       {{"/K -1", "/K -1 /EncodedByteAlign true"}},
       nullptr},
      {"drawn at half the size", {{" 0 0 cm", " 0 0 cm 0.5 0 0 0.5 0 0 cm"}}, nullptr},
  };
  for (const Case& c : cases) {
    std::string edited = text;
    for (const Edit& edit : c.edits) {
      const std::size_t at = edited.find(edit.from);
      ASSERT_NE(at, std::string::npos) << edit.from;
      edited.replace(at, std::strlen(edit.from), edit.to);
    }
    WriteBytes(dir.File("edited.qdf"), Bytes(edited.begin(), edited.end()));
    ASSERT_EQ(
        Shell("fix-qdf " + Quoted(dir.File("edited.qdf")) + " > " + Quoted(dir.File("edited.pdf")))
            .status,
        0)
        << c.name;
    const ToolRun create =
        RunTool({"create", "edited.fax", "edited.pdf", "--force"}, dir.path().string());
    ASSERT_EQ(create.status, 0) << c.name << ": " << create.err;
    const FaxPages read = ReadFax(dir.File("edited.fax"));
    ASSERT_EQ(read.pixels.size(), 1u) << c.name;
    // Rendered pages are a page wide and as tall as the page is at the fine resolution.
    EXPECT_EQ(read.info[0].width, 1728) << c.name;
    EXPECT_EQ(read.info[0].height, page.height) << c.name;
    if (c.expected != nullptr) {
      EXPECT_TRUE(read.pixels[0] == *c.expected) << c.name;
    } else {
      EXPECT_FALSE(read.pixels[0] == page) << c.name;
    }
  }
}

}  // namespace
}  // namespace faxtest
