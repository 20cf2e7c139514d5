// The PDF writer driven through faxpage-io's PdfDocument, as a front-end that reads text on the
// pages drives it: pages of a real fax file turned by what was read on them, judged by poppler's
// pdfinfo and pdfimages and by qpdf --check; and the calls out of order that it refuses.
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
