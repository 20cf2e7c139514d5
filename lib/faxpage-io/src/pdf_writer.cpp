#include "faxpage-io/pdf_writer.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "faxpage-io/input_file.h"
#include "pdfa.h"

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72.0;
// Millionths of a point: a page length is off its pixels by a few millionths of a pixel.
constexpr long long kLengthUnits = 1000000;
// How far below its pixels a length's product must stay: far more than floating point's error
// in any order or precision of the product (x87's extended one too), far less than a unit.
constexpr double kBelowPixels = 1e-7;

QPDFObjectHandle Name(const std::string& name) {
  return QPDFObjectHandle::newName(name);
}

// A page length of pixels at dpi, in points: the largest decimal of six places whose pixels at
// dpi (points x dpi / 72, in floating point, however a renderer orders the product) stay below
// pixels, by kBelowPixels. Renderers size the page as the product rounded up (poppler's pdftoppm),
// rounded to nearest (ghostscript) or rounded down with a small tolerance, poppler covers an
// image's rows from the first to the one past the last whole one (floor + 1, so that a product of
// exactly 1127 draws 1127 rows into 1128 and resamples them), and decoders take the image's own
// size: a length just short of the pixels is the one every rule maps back to them, where the
// nearest decimal above (609.882353 for 1728 at 204 dpi) makes one pixel more in the first.
QPDFObjectHandle Length(int pixels, int dpi) {
  // The exact length rounded down to a unit, in whole numbers.
  long long units =
      static_cast<long long>(pixels) * kLengthUnits * static_cast<long long>(kPointsPerInch) / dpi;
  const double limit = pixels - kBelowPixels;
  auto reaches = [&](double points) {
    return points * (dpi / kPointsPerInch) > limit || points * dpi / kPointsPerInch > limit ||
           points / kPointsPerInch * dpi > limit;
  };
  while (units > 0 && reaches(static_cast<double>(units) / kLengthUnits)) --units;
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%06lld", units / kLengthUnits, units % kLengthUnits);
  std::string decimal(text);
  decimal.erase(decimal.find_last_not_of('0') + 1);
  if (decimal.back() == '.') decimal.pop_back();
  return QPDFObjectHandle::newReal(decimal);
}

// /DecodeParms describing data of form at the page's size. BlackIs1 stays at its default
// (false: a decoded 0 is black), the reading every PDF consumer agrees on for /DeviceGray.
QPDFObjectHandle DecodeParms(const CcittPage& page) {
  QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
  parms.replaceKey("/K", QPDFObjectHandle::newInteger(page.form == CcittForm::kGroup4 ? -1 : 0));
  parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.info.width));
  parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.info.height));
  if (page.form == CcittForm::kGroup3Eol1D) {
    parms.replaceKey("/EndOfLine", QPDFObjectHandle::newBool(true));
    // Without RTC the data end with the last row: the reader must stop at Rows.
    if (!page.fill.rtc) parms.replaceKey("/EndOfBlock", QPDFObjectHandle::newBool(false));
  }
  return parms;
}

// Packed rows with 1 = black inverted into /DeviceGray samples, where 0 is black.
std::string GraySamples(const std::vector<std::uint8_t>& rows) {
  std::string samples(rows.size(), '\0');
  for (std::size_t i = 0; i < rows.size(); ++i)
    samples[i] = static_cast<char>(static_cast<std::uint8_t>(~rows[i]));
  return samples;
}

// Takes what the PDF writer produces into a file and reports the first write or flush that
// fails, with the system's reason (a full disk). qpdf's own file output reports a write that
// fails but not a flush of the last buffer that fails, which is where a full disk shows.
class FileSink : public Pipeline {
 public:
  explicit FileSink(std::FILE* file) : Pipeline("PDF output", nullptr), file_(file) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > 0 && std::fwrite(data, 1, len, file_) != len) Fail();
  }
  void finish() override {
    if (std::fflush(file_) != 0) Fail();
  }

 private:
  [[noreturn]] static void Fail() { throw std::runtime_error(std::strerror(errno)); }
  std::FILE* file_;
};

}  // namespace

struct PdfDocument::State {
  QPDF pdf;
  std::string producer;
  std::optional<PdfArchive> archive;  // written as a PDF/A-1b
  int pages = 0;
  // The page labels' number tree: where a run of consecutive fax page numbers starts.
  QPDFObjectHandle labelRuns = QPDFObjectHandle::newArray();
  int lastNumber = 0;  // the fax page number of the last page added
};

PdfDocument::PdfDocument(const std::string& producer, std::optional<PdfArchive> archive)
    : state_(std::make_unique<State>()) {
  state_->producer = producer;
  state_->archive = std::move(archive);
  QPDF& pdf = state_->pdf;
  pdf.emptyPDF();
  QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));
  pdf.getTrailer().replaceKey("/Info", info);
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
  return state_->pages;
}

void PdfDocument::AddPage(const CcittPage& page) {
  const faxpage::PageInfo& info = page.info;
  if (info.width <= 0 || info.height <= 0)
    throw std::runtime_error("page " + std::to_string(info.number) + " has no pixels (" +
                             std::to_string(info.width) + " x " + std::to_string(info.height) +
                             ")");
  QPDF& pdf = state_->pdf;
  QPDFObjectHandle image = pdf.newStream();
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", Name("/XObject"));
  dict.replaceKey("/Subtype", Name("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
  dict.replaceKey("/ColorSpace", Name("/DeviceGray"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
  if (page.form == CcittForm::kUncompressed) {
    // Left unfiltered here; the writer compresses it with Flate.
    image.replaceStreamData(GraySamples(page.data), QPDFObjectHandle::newNull(),
                            QPDFObjectHandle::newNull());
  } else {
    image.replaceStreamData(std::string(page.data.begin(), page.data.end()),
                            Name("/CCITTFaxDecode"), DecodeParms(page));
  }

  QPDFObjectHandle width = Length(info.width, info.xDpi());
  QPDFObjectHandle height = Length(info.height, info.yDpi());
  const std::string w = width.unparse();
  const std::string h = height.unparse();
  QPDFObjectHandle contents = pdf.newStream("q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");

  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  QPDFObjectHandle mediaBox = QPDFObjectHandle::newArray();
  mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
  mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
  mediaBox.appendItem(width);
  mediaBox.appendItem(height);

  QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
  pageDict.replaceKey("/Type", Name("/Page"));
  pageDict.replaceKey("/MediaBox", mediaBox);
  pageDict.replaceKey("/Resources", resources);
  pageDict.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(pageDict), false);

  // Pages are labelled with their fax page numbers, so that a PDF of pages 3 and 7 of a fax
  // shows them as 3 and 7.
  if (state_->pages == 0 || info.number != state_->lastNumber + 1) {
    QPDFObjectHandle label = QPDFObjectHandle::newDictionary();
    label.replaceKey("/S", Name("/D"));
    label.replaceKey("/St", QPDFObjectHandle::newInteger(info.number));
    state_->labelRuns.appendItem(QPDFObjectHandle::newInteger(state_->pages));
    state_->labelRuns.appendItem(label);
  }
  state_->lastNumber = info.number;
  ++state_->pages;
}

void PdfDocument::Write(const std::string& path) {
  try {
    if (state_->pages > 0) {
      QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
      labels.replaceKey("/Nums", state_->labelRuns);
      state_->pdf.getRoot().replaceKey("/PageLabels", labels);
    }
    if (state_->archive) MakeArchival(state_->pdf, *state_->archive, state_->producer);
    std::string error;
    FilePtr file = OpenForWriting(path, &error);
    if (!file) throw std::runtime_error(error);
    FileSink sink(file.get());
    {
      QPDFWriter writer(state_->pdf);
      writer.setOutputPipeline(&sink);
      // The CCITT streams are kept as they are; only unfiltered streams (page contents, rows
      // that could not be re-encoded) are compressed.
      writer.setStreamDataMode(qpdf_s_compress);
      writer.setDecodeLevel(qpdf_dl_none);
      writer.setDeterministicID(true);
      if (state_->archive) SetArchivalLayout(writer);
      writer.write();
    }
    if (!CloseWritten(std::move(file), &error)) throw std::runtime_error(error);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("writing the PDF failed: ") + error.what());
  }
}

}  // namespace faxpage::io
