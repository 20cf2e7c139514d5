// The PDF writer driven through faxpage-io's PdfDocument, as a front-end that reads text on the
// pages drives it: pages of a real fax file turned by what was read on them and carrying the
// words read as invisible text, judged by poppler's pdfinfo, pdfimages and pdftotext, by qpdf
// --check and by PDFBox's PDF/A validator; and the calls out of order that it refuses.
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/ocr.h"
#include "faxpage-io/pdf_writer.h"
#include "faxpage/faxpage.h"
#include "peer_commands.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/libtiff_peer.h"
#include "support/ocr_words.h"

namespace faxtest {
namespace {

using faxpage::io::CcittPage;
using faxpage::io::PageText;
using faxpage::io::PdfDocument;
using faxpage::io::PdfImage;

// A page of diagonal stripes, different for every seed.
BitPage Stripes(int width, int height, int seed) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, (x + y * (seed + 1)) % (5 + seed) < 2);
  return page;
}

class PdfDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(
        dir.File("pages.fax"),
        BuildFaxFile({LibtiffPageRecipe(Stripes(1728, 300, 1), TiffCoding::kGroup4, true),
                      LibtiffPageRecipe(Stripes(1728, 150, 2), TiffCoding::kGroup4, false),
                      LibtiffPageRecipe(Stripes(1728, 300, 3), TiffCoding::kGroup3OneD, true),
                      LibtiffPageRecipe(Stripes(1728, 200, 4), TiffCoding::kGroup4, true)}));
    file.emplace(faxpage::FaxFile::Open(dir.File("pages.fax")));
  }
  CcittPage Page(std::size_t index) { return faxpage::io::PrepareCcittPage(*file, index); }

  TempDir dir;
  std::optional<faxpage::FaxFile> file;
};

// Each page turned as the text read on it says: the viewer shows it turned, the data are the
// page's stored bytes all the same.
TEST_F(PdfDocumentTest, PagesTurnAsTheirTextSaysWithTheirDataUnchanged) {
  const int turns[] = {180, 0, 90, 270};
  {
    PdfDocument pdf("faxpage test");
    for (std::size_t i = 0; i < file->size(); ++i) pdf.AddPage(file->page(i));
    pdf.Start(dir.File("turned.pdf"));
    for (std::size_t i = 0; i < file->size(); ++i) {
      PageText text;
      text.read = true;
      text.rotate = turns[i];
      pdf.Put(PdfDocument::PrepareImage(Page(i), &text));
    }
    pdf.Finish();
  }
  const std::string path = dir.File("turned.pdf");
  const Command check = Shell("qpdf --check " + Quoted(path));
  EXPECT_EQ(check.status, 0) << check.out;
  const Command info = Shell("pdfinfo -f 1 -l 4 " + Quoted(path));
  for (int page = 1; page <= 4; ++page) {
    const std::string label = "Page    " + std::to_string(page) + " rot:";
    const std::size_t at = info.out.find(label);
    ASSERT_NE(at, std::string::npos) << label << "\n" << info.out;
    int shown = -1;
    std::istringstream(info.out.substr(at + label.size())) >> shown;
    EXPECT_EQ(shown, turns[page - 1]) << "page " << page;
  }
  ASSERT_EQ(Shell("pdfimages -ccitt " + Quoted(path) + " " + Quoted(dir.File("img"))).status, 0);
  for (std::size_t i = 0; i < file->size(); ++i) {
    const Bytes stream = ReadBytes(dir.File("img-00" + std::to_string(i) + ".ccitt"));
    EXPECT_TRUE(stream == file->ReadData(i)) << "page " << i + 1;
  }
}

// One word of pdftotext -bbox: its text and box in points from the page's top left corner.
struct PlacedWord {
  std::string text;
  double left, top, right, bottom;
};

std::vector<PlacedWord> PlacedWords(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  const Command words = Shell("pdftotext -bbox -f " + n + " -l " + n + " " + Quoted(pdf) + " - | " +
                              "sed -n 's/.*xMin=\"\\([^\"]*\\)\" yMin=\"\\([^\"]*\\)\" " +
                              "xMax=\"\\([^\"]*\\)\" yMax=\"\\([^\"]*\\)\">\\(.*\\)<\\/word>/" +
                              "\\5 \\1 \\2 \\3 \\4/p'");
  EXPECT_EQ(words.status, 0) << words.out;
  std::vector<PlacedWord> placed;
  std::istringstream lines(words.out);
  PlacedWord word;
  while (lines >> word.text >> word.left >> word.top >> word.right >> word.bottom)
    placed.push_back(word);
  return placed;
}

// The words read on a page drawn over it: pdftotext finds each where it stands on the image,
// the images are those of the PDF without them, and an archival PDF with them is still one.
TEST_F(PdfDocumentTest, WordsReadOnAPageAreFoundWhereTheyStandOverItsImage) {
  // Boxes in each page's pixels: 204 dpi across, 196 (pages 1, 3, 4) or 98 (page 2) down.
  std::vector<PageText> texts(file->size());
  texts[0].words = {Word("Invoice", 100, 40, 300, 40, 0), Word("4711", 900, 200, 160, 36, 1)};
  texts[1].words = {Word("Standard", 200, 30, 420, 20, 0)};
  // Characters of three blocks of codes (U+00xx, U+03xx, U+20xx) on one page, and ASCII on the
  // others: the font maps back just the blocks the pages show, each of these among them.
  texts[2].words = {Word("Caf\u00e9", 100, 40, 200, 40, 0), Word("\u03a9mega", 400, 40, 200, 40, 0),
                    Word("\u20ac20", 700, 40, 160, 40, 0)};
  texts[3].words = {Word("Turned", 500, 60, 280, 40, 0)};
  texts[3].rotate = 180;
  for (PageText& text : texts) text.read = true;
  auto write = [&](const std::string& name, bool withText, bool archival) {
    std::optional<faxpage::io::PdfArchive> archive;
    if (archival) archive = faxpage::io::PdfArchive{"pages.fax", 1700000000};
    PdfDocument pdf("faxpage test", archive);
    for (std::size_t i = 0; i < file->size(); ++i) pdf.AddPage(file->page(i));
    pdf.Start(dir.File(name));
    for (std::size_t i = 0; i < file->size(); ++i)
      pdf.Put(PdfDocument::PrepareImage(Page(i), withText ? &texts[i] : nullptr));
    pdf.Finish();
    return dir.File(name);
  };
  const std::string plain = write("plain.pdf", false, false);
  const std::string text = write("text.pdf", true, false);
  const std::string archival = write("archival.pdf", true, true);

  for (const std::string& pdf : {text, archival}) {
    const Command check = Shell("qpdf --check " + Quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.out;
    const Command found = Shell("pdftotext " + Quoted(pdf) + " -");
    for (const char* word :
         {"Invoice", "4711", "Standard", "Turned", "Caf\u00e9", "\u03a9mega", "\u20ac20"})
      EXPECT_NE(found.out.find(word), std::string::npos) << word << " in\n" << found.out;
  }
  // Each word's box within a tenth of an inch of where it was read, on the upright pages.
  const int ydpis[] = {196, 98};
  for (int page = 1; page <= 2; ++page) {
    const std::vector<PlacedWord> placed = PlacedWords(text, page);
    const std::vector<faxpage::io::OcrWord>& read = texts[page - 1].words;
    ASSERT_EQ(placed.size(), read.size()) << "page " << page;
    const double across = 72.0 / 204, down = 72.0 / ydpis[page - 1];
    for (std::size_t i = 0; i < read.size(); ++i) {
      const faxpage::io::OcrWord& word = read[i];
      EXPECT_EQ(placed[i].text, word.text);
      EXPECT_NEAR(placed[i].left, word.left * across, 7.2) << word.text;
      EXPECT_NEAR(placed[i].right, (word.left + word.width) * across, 7.2) << word.text;
      EXPECT_NEAR(placed[i].top, word.top * down, 7.2) << word.text;
      EXPECT_NEAR(placed[i].bottom, (word.top + word.height) * down, 7.2) << word.text;
    }
  }
  // The images are the same with the words or without them: the stored data, as listed.
  const Command plainImages = Shell("pdfimages -list " + Quoted(plain) + " | tail -n +3");
  const Command textImages = Shell("pdfimages -list " + Quoted(text) + " | tail -n +3");
  ASSERT_EQ(plainImages.status, 0);
  EXPECT_EQ(plainImages.out.size() > 0, true);
  auto withoutObjects = [](const std::string& list) {
    // The columns of each image but its object number and generation, which differ.
    std::string kept;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word;
      for (int column = 0; words >> word; ++column)
        if (column != 10 && column != 11) kept += word + " ";
      kept += "\n";
    }
    return kept;
  };
  EXPECT_EQ(withoutObjects(textImages.out), withoutObjects(plainImages.out));
  ASSERT_EQ(Shell("pdfimages -ccitt " + Quoted(text) + " " + Quoted(dir.File("t"))).status, 0);
  for (std::size_t i = 0; i < file->size(); ++i)
    EXPECT_TRUE(ReadBytes(dir.File("t-00" + std::to_string(i) + ".ccitt")) == file->ReadData(i))
        << "page " << i + 1;

  FAXTEST_NEED_PEER(HasPreflight(), "PDFBox's preflight is not installed");
  const Command verdict = Preflight(archival);
  EXPECT_EQ(verdict.status, 0) << verdict.out;
}

// A turn a PDF page cannot take is refused where the page is prepared and where it is handed
// in; the document goes on with the pages that can be written.
TEST_F(PdfDocumentTest, ATurnThatIsNoQuarterIsRefused) {
  for (const int turn : {45, -90, 360, 1, 91}) {
    PageText text;
    text.rotate = turn;
    EXPECT_THROW(PdfDocument::PrepareImage(Page(0), &text), std::invalid_argument) << turn;
  }
  PdfDocument pdf("faxpage test");
  pdf.AddPage(file->page(0));
  pdf.Start(dir.File("one.pdf"));
  PdfImage turned = PdfDocument::PrepareImage(Page(0));
  turned.rotate = 45;
  EXPECT_THROW(pdf.Put(std::move(turned)), std::invalid_argument);
  pdf.Put(PdfDocument::PrepareImage(Page(0)));
  pdf.Finish();
  const Command info = Shell("pdfinfo " + Quoted(dir.File("one.pdf")));
  EXPECT_NE(info.out.find("Page rot:        0\n"), std::string::npos) << info.out;
}

// Calls out of their order are the caller's faults, told at once: a page handed in before the
// write begins or other than the one laid out in its place, a page laid out once it has
// begun, and a document finished short of its pages.
TEST_F(PdfDocumentTest, CallsOutOfOrderAreRefused) {
  {
    PdfDocument pdf("faxpage test");
    pdf.AddPage(file->page(0));
    pdf.AddPage(file->page(1));
    EXPECT_THROW(pdf.Put(PdfDocument::PrepareImage(Page(0))), std::logic_error);
    pdf.Start(dir.File("order.pdf"));
    EXPECT_THROW(pdf.AddPage(file->page(2)), std::logic_error);
    EXPECT_THROW(pdf.Put(PdfDocument::PrepareImage(Page(1))), std::logic_error);
    pdf.Put(PdfDocument::PrepareImage(Page(0)));
    EXPECT_THROW(pdf.Finish(), std::logic_error);
  }
  PdfDocument pdf("faxpage test");
  pdf.AddPage(file->page(3));
  pdf.Start(dir.File("other.pdf"));
  EXPECT_THROW(pdf.Put(PdfDocument::PrepareImage(Page(2))), std::logic_error);
  pdf.Put(PdfDocument::PrepareImage(Page(3)));
  pdf.Finish();
  EXPECT_EQ(Shell("qpdf --check " + Quoted(dir.File("other.pdf"))).status, 0);
}

}  // namespace
}  // namespace faxtest
