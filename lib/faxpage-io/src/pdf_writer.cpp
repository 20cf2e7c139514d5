#include "faxpage-io/pdf_writer.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// Packed rows with 1 = black inverted into /DeviceGray samples, where 0 is black, and
// compressed with Flate at qpdf's level, as its writer would compress them.
std::vector<std::uint8_t> CompressedGraySamples(const std::vector<std::uint8_t>& rows) {
  std::vector<unsigned char> samples(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) samples[i] = static_cast<std::uint8_t>(~rows[i]);
  std::string compressed;
  Pl_String collect("compressed rows", nullptr, compressed);
  Pl_Flate flate("compress rows", &collect, Pl_Flate::a_deflate);
  flate.write(samples.data(), samples.size());
  flate.finish();
  return std::vector<std::uint8_t>(compressed.begin(), compressed.end());
}

// One step of a 64-bit mix (splitmix64's finalizer): every bit of x reaches every bit out.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A fingerprint of data, the same on every machine: their bytes taken eight at a time, little
// endian first, and their length. Not a cryptographic hash; it tells documents apart.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& data) {
  std::uint64_t state = Mix(data.size() + 0x9e3779b97f4a7c15ULL);
  std::size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    std::uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = word << 8 | data[i + static_cast<std::size_t>(b)];
    state = (state ^ word) * 0x100000001b3ULL;
    state ^= state >> 29;
  }
  std::uint64_t last = 0;
  for (; i < data.size(); ++i) last = last << 8 | data[i];
  return Mix(state ^ last);
}

// The placeholder qpdf writes for both halves of the /ID when told to use a static one; the
// output's sink puts the document's own ID in its place.
constexpr char kPlaceholderId[] = "<31415926535897932384626433832795>";

// Takes what the PDF writer produces into a file and reports the first write or flush that
// fails, with the system's reason (a full disk). qpdf's own file output reports a write that
// fails but not a flush of the last buffer that fails, which is where a full disk shows. The
// last bytes are held back until the end, where the trailer's /ID is: its placeholder becomes
// the ID id() gives then, once every page has gone through.
class FileSink : public Pipeline {
 public:
  FileSink(std::FILE* file, std::function<std::string()> id)
      : Pipeline("PDF output", nullptr), file_(file), id_(std::move(id)) {}
  void write(unsigned char const* data, size_t len) override {
    if (failed_) Fail();
    tail_.append(reinterpret_cast<const char*>(data), len);
    if (tail_.size() >= 2 * kHeldBack) {
      Put(tail_.data(), tail_.size() - kHeldBack);
      tail_.erase(0, tail_.size() - kHeldBack);
    }
  }
  void finish() override {
    // qpdf also finishes its pipelines while a failure unwinds the write: nothing more is
    // written then, and nothing thrown.
    if (failed_ || std::uncaught_exceptions() > 0) return;
    const std::string id = id_();
    for (std::size_t at = tail_.find(kPlaceholderId); at != std::string::npos;
         at = tail_.find(kPlaceholderId, at + id.size()))
      tail_.replace(at, id.size(), id);
    Put(tail_.data(), tail_.size());
    tail_.clear();
    if (std::fflush(file_) != 0) Fail();
  }

 private:
  // More than the trailer from its /ID to the end of the file.
  static constexpr std::size_t kHeldBack = 4096;
  void Put(const char* data, std::size_t len) {
    if (len > 0 && std::fwrite(data, 1, len, file_) != len) Fail();
  }
  // Throws the system's reason for the failure just met, or for the first one again.
  [[noreturn]] void Fail() {
    if (!failed_) cause_ = std::strerror(errno);
    failed_ = true;
    throw std::runtime_error(cause_);
  }
  std::FILE* file_;
  bool failed_ = false;
  std::string cause_;
  std::function<std::string()> id_;
  std::string tail_;
};

// Pages waiting between the thread that hands them in and the one that writes them.
constexpr std::size_t kPagesWaiting = 8;

}  // namespace

struct PdfDocument::State {
  QPDF pdf;
  std::string producer;
  std::optional<PdfArchive> archive;  // written as a PDF/A-1b
  int pages = 0;
  // The page labels' number tree: where a run of consecutive fax page numbers starts.
  QPDFObjectHandle labelRuns = QPDFObjectHandle::newArray();
  int lastNumber = 0;                    // the fax page number of the last page added
  std::vector<QPDFObjectHandle> images;  // each page's image stream, its data to come
  // What pages of one size (width, x dpi, height, y dpi) share.
  struct Shape {
    QPDFObjectHandle contents;
    QPDFObjectHandle mediaBox;
  };
  std::map<std::array<int, 4>, Shape> shapes;
  // Parameters of CCITT data by (K, EndOfLine with EndOfBlock false, width, height), shared by
  // the pages that have them, as are the names and numbers below.
  std::map<std::array<int, 4>, QPDFObjectHandle> decodeParms;
  QPDFObjectHandle xObject = Name("/XObject"), imageType = Name("/Image"),
                   gray = Name("/DeviceGray"), pageType = Name("/Page"),
                   one = QPDFObjectHandle::newInteger(1), ccitt = Name("/CCITTFaxDecode"),
                   flate = Name("/FlateDecode");
  std::map<int, QPDFObjectHandle> integers;
  // The integer n, made once.
  QPDFObjectHandle Integer(int n) {
    auto [it, fresh] = integers.try_emplace(n);
    if (fresh) it->second = QPDFObjectHandle::newInteger(n);
    return it->second;
  }
  // The one provider of every image's data.
  std::shared_ptr<QPDFObjectHandle::StreamDataProvider> provider;

  // Between the two threads, under lock.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<PdfImage> waiting;  // handed in, not yet taken by the writer
  std::size_t handedIn = 0;
  bool stopping = false;    // the document is going: the writer gives up
  bool writerDone = false;  // the writer has ended, failure saying how
  std::string failure;      // why the write failed, or empty
  std::thread writer;

  // The writer's own: the page whose data it took last, and the document's ID so far.
  std::size_t taken = 0;
  std::optional<PdfImage> current;
  std::uint64_t idHigh = 0x6661787061676531ULL;
  std::uint64_t idLow = 0x7064667061676573ULL;

  // Waits for the next page handed in; on the writer's thread.
  PdfImage Take() {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return stopping || !waiting.empty(); });
    if (stopping) throw std::runtime_error("the write was stopped");
    PdfImage image = std::move(waiting.front());
    waiting.pop_front();
    changed.notify_all();
    return image;
  }

  // The document's ID as the trailer gives it: both halves the same, made of the fingerprints
  // of the pages in order, so that the same pages give the same file.
  std::string Id() const {
    char text[40];
    std::snprintf(text, sizeof text, "<%016llx%016llx>", static_cast<unsigned long long>(idHigh),
                  static_cast<unsigned long long>(idLow));
    return text;
  }

  void Stop() {
    if (!writer.joinable()) return;
    {
      const std::lock_guard<std::mutex> held(lock);
      stopping = true;
    }
    changed.notify_all();
    writer.join();
  }
};

// Gives each image stream its data while qpdf writes the document, in page order, as the pages
// are handed in. qpdf writes a stream's dictionary after its data (to give their /Length), so
// the filter and its parameters, which depend on how the page was prepared, are set here; the
// stream is marked not to be filtered on the way out, so qpdf looks at neither beforehand.
struct PdfDocument::PageImages : QPDFObjectHandle::StreamDataProvider {
  explicit PageImages(State& state) : state_(state) {}
  void provideStreamData(QPDFObjGen const& og, Pipeline* out) override {
    State& s = state_;
    // Asked again for the page just given (qpdf may ask twice): the same bytes.
    const bool again = s.current && s.images[s.taken - 1].getObjGen() == og;
    if (!again) {
      if (s.taken >= s.images.size() || s.images[s.taken].getObjGen() != og)
        throw std::logic_error("the PDF's images are written out of page order");
      s.current = s.Take();
      ++s.taken;
      const PdfImage& image = *s.current;
      SetFilter(s.images[s.taken - 1].getDict(), image.page);
      s.idHigh = Mix(s.idHigh ^ image.fingerprint);
      s.idLow = Mix(s.idLow + image.fingerprint + s.taken);
    }
    const std::vector<std::uint8_t>& data = s.current->page.data;
    out->write(data.data(), data.size());
    out->finish();
  }

  void SetFilter(QPDFObjectHandle dict, const CcittPage& page) {
    if (page.form == CcittForm::kUncompressed) {
      dict.replaceKey("/Filter", state_.flate);
      return;
    }
    dict.replaceKey("/Filter", state_.ccitt);
    const bool eolsWithoutRtc = page.form == CcittForm::kGroup3Eol1D && !page.fill.rtc;
    auto [parms, fresh] =
        state_.decodeParms.try_emplace({page.form == CcittForm::kGroup4 ? -1 : 0,
                                        eolsWithoutRtc ? 1 : 0, page.info.width, page.info.height});
    if (fresh) parms->second = DecodeParms(page);
    dict.replaceKey("/DecodeParms", parms->second);
  }
  State& state_;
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

PdfDocument::~PdfDocument() {
  state_->Stop();
}

int PdfDocument::pageCount() const {
  return state_->pages;
}

PdfImage PdfDocument::PrepareImage(CcittPage page, const PageText* text) {
  (void)text;  // the text layer and /Rotate come with the streaming writer
  if (page.form == CcittForm::kUncompressed) page.data = CompressedGraySamples(page.data);
  PdfImage image;
  image.fingerprint = Fingerprint(page.data);
  image.page = std::move(page);
  return image;
}

void PdfDocument::AddPage(const faxpage::PageInfo& info) {
  QPDF& pdf = state_->pdf;
  QPDFObjectHandle image = pdf.newStream();
  QPDFObjectHandle dict = image.getDict();
  State& s = *state_;
  dict.replaceKey("/Type", s.xObject);
  dict.replaceKey("/Subtype", s.imageType);
  dict.replaceKey("/Width", s.Integer(info.width));
  dict.replaceKey("/Height", s.Integer(info.height));
  dict.replaceKey("/ColorSpace", s.gray);
  dict.replaceKey("/BitsPerComponent", s.one);
  if (!state_->provider) state_->provider = std::make_shared<PageImages>(*state_);
  image.replaceStreamData(state_->provider, QPDFObjectHandle::newNull(),
                          QPDFObjectHandle::newNull());
  image.setFilterOnWrite(false);
  state_->images.push_back(image);

  // Pages of one size share their contents (drawing the image over the page) and their
  // media box: the document's skeleton stays small however many pages it has.
  auto [shape, fresh] =
      state_->shapes.try_emplace({info.width, info.xDpi(), info.height, info.yDpi()});
  if (fresh) {
    QPDFObjectHandle width = Length(info.width, info.xDpi());
    QPDFObjectHandle height = Length(info.height, info.yDpi());
    const std::string w = width.unparse();
    const std::string h = height.unparse();
    shape->second.contents = pdf.newStream("q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(width);
    box.appendItem(height);
    shape->second.mediaBox = pdf.makeIndirectObject(box);
  }
  const QPDFObjectHandle contents = shape->second.contents;
  const QPDFObjectHandle mediaBox = shape->second.mediaBox;

  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
  pageDict.replaceKey("/Type", s.pageType);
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

void PdfDocument::Start(const std::string& path) {
  State& s = *state_;
  if (s.pages > 0) {
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", s.labelRuns);
    s.pdf.getRoot().replaceKey("/PageLabels", labels);
  }
  // The archival additions are objects of the skeleton too: made here, before the writer
  // starts walking the document on its own thread.
  if (s.archive) {
    try {
      MakeArchival(s.pdf, *s.archive, s.producer);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string("writing the PDF failed: ") + error.what());
    }
  }
  // qpdf's writer reaches its crypto provider, a process-wide object it sets up on first use
  // without a lock: set up once here, before any writing thread starts, so that documents
  // written side by side only read it.
  static std::once_flag cryptoReady;
  std::call_once(cryptoReady, [] { QPDFCryptoProvider::getImpl(); });
  std::string error;
  FilePtr file = OpenForWriting(path, &error);
  if (!file) throw std::runtime_error("writing the PDF failed: " + error);
  s.writer = std::thread([&s, file = std::move(file)]() mutable {
    std::string failure;
    try {
      FileSink sink(file.get(), [&s] { return s.Id(); });
      {
        QPDFWriter writer(s.pdf);
        writer.setOutputPipeline(&sink);
        // The CCITT streams are kept as they are; only unfiltered streams (page contents) are
        // compressed.
        writer.setStreamDataMode(qpdf_s_compress);
        writer.setDecodeLevel(qpdf_dl_none);
        // A placeholder the sink replaces with the document's ID: neither a digest of the
        // whole output nor the time.
        writer.setStaticID(true);
        if (s.archive) SetArchivalLayout(writer);
        writer.write();
      }
      std::string closing;
      if (!CloseWritten(std::move(file), &closing)) throw std::runtime_error(closing);
    } catch (const std::exception& error) {
      failure = error.what();
      if (failure.empty()) failure = "unknown error";
    }
    const std::lock_guard<std::mutex> held(s.lock);
    s.failure = failure;
    s.writerDone = true;
    s.current.reset();
    s.changed.notify_all();
  });
}

void PdfDocument::Put(PdfImage image) {
  const faxpage::PageInfo& info = image.page.info;
  if (info.width <= 0 || info.height <= 0)
    throw std::runtime_error("page " + std::to_string(info.number) + " has no pixels (" +
                             std::to_string(info.width) + " x " + std::to_string(info.height) +
                             ")");
  State& s = *state_;
  std::unique_lock<std::mutex> held(s.lock);
  s.changed.wait(held, [&s] { return s.writerDone || s.waiting.size() < kPagesWaiting; });
  if (s.writerDone)
    throw std::runtime_error("writing the PDF failed: " +
                             (s.failure.empty() ? std::string("it ended early") : s.failure));
  if (s.handedIn >= s.images.size()) throw std::logic_error("more pages than laid out");
  s.waiting.push_back(std::move(image));
  ++s.handedIn;
  s.changed.notify_all();
}

void PdfDocument::Finish() {
  State& s = *state_;
  if (s.handedIn < s.images.size()) {
    s.Stop();
    throw std::logic_error("the PDF is missing pages");
  }
  if (s.writer.joinable()) s.writer.join();
  if (!s.failure.empty()) throw std::runtime_error("writing the PDF failed: " + s.failure);
}

}  // namespace faxpage::io
