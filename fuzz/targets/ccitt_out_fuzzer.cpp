// libFuzzer target: the pages of a file made of the input's bytes carried into a PDF (through
// qpdf) and a TIFF (through libtiff), as extract and convert carry them. Whatever the bytes,
// nothing crashes or hangs; a page passed on as stored carries exactly its stored bytes, and a
// page re-encoded as Group 4 decodes without damage to the image it was made from, and
// validating a page gives the verdict decoding it gives.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/pdf_writer.h"
#include "faxpage-io/tiff_io.h"
#include "faxpage/faxpage.h"
#include "scratch.h"

namespace {

// Pages a case carries at most, and the most pixels a page may have here: larger pages only
// cost memory and time in every writer, and the load target covers their decoding.
constexpr std::size_t kMaxPages = 4;
constexpr std::uint64_t kMaxPixels = 4096ull * 4096;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ccitt_out: %s\n", what);
  std::abort();
}

bool SameVerdict(const faxpage::PageVerdict& a, const faxpage::PageVerdict& b) {
  return a.damage.damaged == b.damage.damaged && a.damage.damagedRows == b.damage.damagedRows &&
         a.damage.firstDamagedRow == b.damage.firstDamagedRow &&
         a.bytesConsumed == b.bytesConsumed && a.group3.twoDimensional == b.group3.twoDimensional &&
         a.group3.endOfLines == b.group3.endOfLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = faxfuzz::ScratchPath("out-input.fax");
  static const std::string pdfPath = faxfuzz::ScratchPath("out.pdf");
  static const std::string tiffPath = faxfuzz::ScratchPath("out.tif");
  Require(faxfuzz::WriteWhole(input, faxfuzz::Bytes(data, data + size)),
          "cannot write the input file");
  try {
    const faxpage::FaxFile file = faxpage::FaxFile::Open(input);
    faxpage::io::CcittTiffWriter tiff;
    tiff.Open(tiffPath);
    std::vector<faxpage::io::CcittPage> carried;
    const std::size_t pages = std::min(file.size(), kMaxPages);
    for (std::size_t i = 0; i < pages; ++i) {
      const faxpage::PageInfo& info = file.page(i);
      if (std::uint64_t(info.width) * std::uint64_t(info.height) > kMaxPixels) continue;
      faxpage::io::CcittPage page;
      try {
        Require(SameVerdict(file.Validate(i), file.Decode(i)),
                "validating a page and decoding it disagree");
        page = faxpage::io::PrepareCcittPage(file, i);
      } catch (const faxpage::Error&) {
        continue;  // the page cannot be read
      }
      if (page.stored) {
        Require(page.data == file.ReadData(i), "a stored page's data changed");
        Require(!page.damage.damaged, "a damaged page passed as stored");
      } else if (page.form == faxpage::io::CcittForm::kGroup4) {
        const faxpage::DecodedPage again =
            faxpage::DecodeData(faxpage::Coding::kGroup4, page.data.data(), page.data.size(),
                                info.width, info.height, info.fine);
        Require(!again.damage.damaged, "a re-encoded page does not decode");
      }
      try {
        tiff.AddPage(page, static_cast<int>(i) + 1, static_cast<int>(pages));
      } catch (const std::runtime_error&) {
        continue;  // a page without pixels: refused with a reason
      }
      carried.push_back(std::move(page));
    }
    faxpage::io::PdfDocument pdf("fuzz");
    for (const faxpage::io::CcittPage& page : carried) pdf.AddPage(page.info);
    pdf.Start(pdfPath);
    for (faxpage::io::CcittPage& page : carried)
      pdf.Put(faxpage::io::PdfDocument::PrepareImage(std::move(page)));
    pdf.Finish();
    tiff.Close();
  } catch (const faxpage::Error&) {
    // Not a fax page file: nothing to carry.
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "ccitt_out: %s\n", error.what());
    std::abort();
  }
  return 0;
}
