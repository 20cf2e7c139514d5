#include "faxpage-io/pdf_writer.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faxpage-io/input_file.h"
#include "pdf_object_writer.h"
#include "pdf_page_objects.h"
#include "pdf_text_layer.h"
#include "pdf_trees.h"
#include "pdfa.h"

namespace faxpage::io {
namespace {

QPDFObjectHandle Name(const char* name) {
  return QPDFObjectHandle::newName(name);
}

// Packed rows with 1 = black inverted into /DeviceGray samples, where 0 is black, and
// compressed with Flate.
std::vector<std::uint8_t> CompressedGraySamples(const std::vector<std::uint8_t>& rows) {
  std::vector<unsigned char> samples(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) samples[i] = static_cast<std::uint8_t>(~rows[i]);
  const std::string compressed = Deflated(samples.data(), samples.size());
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

// The 8 bytes at data as a little-endian number, on any machine.
std::uint64_t LittleEndianWord(const std::uint8_t* data) {
  std::uint64_t word = 0;
  std::memcpy(&word, data, sizeof word);
  // (This file is built as C++17 where qpdf's headers need it, so no std::endian.)
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// A fingerprint of data, the same on every machine: their bytes taken eight at a time, little
// endian first, and their length. Not a cryptographic hash; it tells documents apart.
std::uint64_t Fingerprint(const std::uint8_t* data, std::size_t size) {
  // Four lanes of 8 bytes each, so that the steps of one do not wait for those of another;
  // each byte still reaches the result through its lane's mix, and the lanes are joined in a
  // fixed order.
  std::uint64_t lanes[4] = {Mix(size + 0x9e3779b97f4a7c15ULL), Mix(size + 1), Mix(size + 2),
                            Mix(size + 3)};
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t& state = lanes[lane];
      state = (state ^ LittleEndianWord(data + i + 8 * lane)) * 0x100000001b3ULL;
      state ^= state >> 29;
    }
  }
  std::uint64_t state = Mix(lanes[0]) ^ Mix(lanes[1] + 1) ^ Mix(lanes[2] + 2) ^ Mix(lanes[3] + 3);
  for (; i + 8 <= size; i += 8) {
    state = (state ^ LittleEndianWord(data + i)) * 0x100000001b3ULL;
    state ^= state >> 29;
  }
  std::uint64_t last = 0;
  for (; i < size; ++i) last = last << 8 | data[i];
  return Mix(state ^ last);
}

// Refuses a turn a PDF page cannot take: /Rotate is a multiple of 90.
void CheckRotate(int rotate) {
  if (rotate != 0 && rotate != 90 && rotate != 180 && rotate != 270)
    throw std::invalid_argument("a page turns by 0, 90, 180 or 270 degrees, not " +
                                std::to_string(rotate));
}

// Pages waiting between the thread that hands them in and the one that writes them.
constexpr std::size_t kPagesWaiting = 8;

// text with each "@N@" of a font part's dictionary turned into a reference to part N, the parts
// numbered from first on.
std::string WithReferences(const std::string& text, int first) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find('@'); open != std::string::npos; open = text.find('@', at)) {
    const std::size_t close = text.find('@', open + 1);
    if (close == std::string::npos || close == open + 1 ||
        text.find_first_not_of("0123456789", open + 1) != close)
      throw std::logic_error("a font part refers to no part: " + text);
    out.append(text, at, open - at);
    out += std::to_string(first + std::stoi(text.substr(open + 1, close - open - 1))) + " 0 R";
    at = close + 1;
  }
  return out.append(text, at, std::string::npos);
}

// Writes the objects of the glyph-less font of text layers at the numbers from first on
// (reserved for them by the first page with text), the codes of the first bytes in shown mapped
// back to characters.
void WriteTextFont(PdfObjectWriter& out, int first, const std::bitset<256>& shown) {
  const std::vector<PdfFontPart> parts = TextFontParts(shown);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const int number = first + static_cast<int>(i);
    const std::string dictionary = WithReferences(parts[i].dictionary, first);
    if (parts[i].stream)
      out.Stream(number, dictionary, parts[i].stream->data(), parts[i].stream->size());
    else
      out.Object(number, dictionary);
  }
}

}  // namespace

struct PdfDocument::State {
  std::string producer;
  std::optional<PdfArchive> archive;  // written as a PDF/A-1b
  int pages = 0;
  // The page labels: each run of consecutive fax page numbers, in page order.
  std::vector<LabelRun> labelRuns;
  int lastNumber = 0;  // the fax page number of the last page laid out

  // Between the two threads, under lock.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<PdfImage> waiting;  // handed in, not yet taken by the writer
  bool started = false;
  std::size_t handedIn = 0;
  std::size_t putRun = 0;   // the label run of the next page handed in
  bool stopping = false;    // the document is going: the writer gives up
  bool writerDone = false;  // the writer has ended, failure saying how
  std::string failure;      // why the write failed, or empty
  std::thread writer;

  // The writer's own: the file, the catalog and the document information, and the page tree,
  // which numbers each page's dictionary and image (firstPage + 2 x index and the one after).
  std::optional<PdfObjectWriter> out;
  int catalog = 0;
  int info = 0;
  QPDFObjectHandle catalogDict;
  std::optional<PdfPageTree> tree;
  // What pages of one size (width, x dpi, height, y dpi) share: their contents and media box.
  struct Shape {
    int contents;
    int mediaBox;
  };
  std::map<std::array<int, 4>, Shape> shapes;
  // The number of the text layers' font, reserved by the first page with text and written at
  // the end, once every page has said which codes it shows.
  int textFont = 0;
  std::bitset<256> textBlocks;
  // The document's ID so far, from the fingerprints of the pages written.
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

  void WriteOpening();
  void WritePage(std::size_t index, const PdfImage& image);
  void WriteClosing();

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

// The header, the document information and, for an archival document, its metadata and output
// intent; the numbers of the catalog, the page tree and the pages.
void PdfDocument::State::WriteOpening() {
  catalog = out->Reserve();
  info = out->Reserve();
  tree.emplace(*out, static_cast<std::size_t>(pages));
  catalogDict = QPDFObjectHandle::newDictionary();
  catalogDict.replaceKey("/Type", Name("/Catalog"));
  catalogDict.replaceKey("/Pages", Reference(tree->firstNode));
  QPDFObjectHandle infoDict = QPDFObjectHandle::newDictionary();
  infoDict.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));
  if (archive) WriteArchival(*out, *archive, producer, infoDict, catalogDict);
  out->Object(info, infoDict.unparse());
}

// The page's dictionary and image, and the contents and media box of its shape when it is the
// first of it; then nothing of the page stays but where its objects start.
void PdfDocument::State::WritePage(std::size_t index, const PdfImage& image) {
  const CcittPage& page = image.page;
  const faxpage::PageInfo& info = page.info;
  auto [shape, fresh] = shapes.try_emplace({info.width, info.xDpi(), info.height, info.yDpi()});
  if (fresh) {
    QPDFObjectHandle width = Length(info.width, info.xDpi());
    QPDFObjectHandle height = Length(info.height, info.yDpi());
    shape->second.contents = out->Reserve();
    shape->second.mediaBox = out->Reserve();
    const std::string contents = ImageContents(width, height);
    out->Stream(shape->second.contents, QPDFObjectHandle::newDictionary(), contents.data(),
                contents.size());
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(width);
    box.appendItem(height);
    out->Object(shape->second.mediaBox, box.unparse());
  }

  const int pageObject = tree->firstPage + 2 * static_cast<int>(index);
  const int imageObject = pageObject + 1;
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", Reference(imageObject));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", Name("/Page"));
  dict.replaceKey("/Parent", Reference(tree->ParentOfPage(index)));
  dict.replaceKey("/MediaBox", Reference(shape->second.mediaBox));
  if (image.textLayer.empty()) {
    dict.replaceKey("/Contents", Reference(shape->second.contents));
  } else {
    // The words are drawn after the image, over it, in the font of every page with text.
    if (textFont == 0) textFont = out->Reserve(static_cast<int>(TextFontParts().size()));
    textBlocks |= image.textBlocks;
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey(kTextFontName, Reference(textFont));
    resources.replaceKey("/Font", fonts);
    const int text = out->Reserve();
    QPDFObjectHandle textDict = QPDFObjectHandle::newDictionary();
    textDict.replaceKey("/Filter", Name("/FlateDecode"));
    out->Stream(text, textDict, image.textLayer.data(), image.textLayer.size());
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(Reference(shape->second.contents));
    contents.appendItem(Reference(text));
    dict.replaceKey("/Contents", contents);
  }
  dict.replaceKey("/Resources", resources);
  if (image.rotate != 0) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(image.rotate));
  out->Object(pageObject, dict.unparse());
  out->Stream(imageObject, ImageDictionary(page), page.data.data(), page.data.size());

  idHigh = Mix(idHigh ^ image.fingerprint);
  idLow = Mix(idLow + image.fingerprint + index + 1);
}

// The text font, the page tree's nodes, the page labels, the catalog, the cross-reference table and
// trailer.
void PdfDocument::State::WriteClosing() {
  if (textFont != 0) WriteTextFont(*out, textFont, textBlocks);
  tree->Write(*out);
  // Pages are labelled with their fax page numbers, so that a PDF of pages 3 and 7 of a fax
  // shows them as 3 and 7.
  if (!labelRuns.empty()) catalogDict.replaceKey("/PageLabels", WritePageLabels(*out, labelRuns));
  out->Object(catalog, catalogDict.unparse());
  out->Finish(catalog, info, Id());
}

PdfDocument::PdfDocument(const std::string& producer, std::optional<PdfArchive> archive)
    : state_(std::make_unique<State>()) {
  state_->producer = producer;
  state_->archive = std::move(archive);
}

PdfDocument::~PdfDocument() {
  state_->Stop();
}

int PdfDocument::pageCount() const {
  return state_->pages;
}

PdfImage PdfDocument::PrepareImage(CcittPage page, const PageText* text) {
  PdfImage image;
  if (text != nullptr) {
    CheckRotate(text->rotate);
    image.rotate = text->rotate;
  }
  if (page.form == CcittForm::kUncompressed) page.data = CompressedGraySamples(page.data);
  image.fingerprint = Fingerprint(page.data.data(), page.data.size());
  // A page turned otherwise makes another document.
  if (image.rotate != 0)
    image.fingerprint = Mix(image.fingerprint ^ static_cast<std::uint64_t>(image.rotate));
  const faxpage::PageInfo& info = page.info;
  // A page without pixels has no frame to draw words on: Put refuses it.
  if (text != nullptr && !text->words.empty() && info.width > 0 && info.height > 0) {
    const PdfPageFrame frame{info.width, info.height,
                             Length(info.width, info.xDpi()).getNumericValue(),
                             Length(info.height, info.yDpi()).getNumericValue()};
    const std::string operators = InvisibleTextOperators(*text, frame, &image.textBlocks);
    if (!operators.empty()) {
      image.textLayer = Deflated(operators.data(), operators.size());
      // Pages with other words are other documents.
      image.fingerprint =
          Mix(image.fingerprint ^
              Fingerprint(reinterpret_cast<const std::uint8_t*>(image.textLayer.data()),
                          image.textLayer.size()));
    }
  }
  image.page = std::move(page);
  return image;
}

void PdfDocument::AddPage(const faxpage::PageInfo& info) {
  State& s = *state_;
  if (s.started) throw std::logic_error("a PDF page laid out after the write began");
  if (s.pages == 0 || info.number != s.lastNumber + 1)
    s.labelRuns.push_back({s.pages, info.number});
  s.lastNumber = info.number;
  ++s.pages;
}

void PdfDocument::Start(const std::string& path) {
  State& s = *state_;
  if (s.started) throw std::logic_error("the PDF is being written already");
  std::string error;
  FilePtr file = OpenForWriting(path, &error);
  if (!file) throw std::runtime_error("writing the PDF failed: " + error);
  s.started = true;
  s.writer = std::thread([&s, file = std::move(file)]() mutable {
    std::string failure;
    try {
      s.out.emplace(file.get());
      s.WriteOpening();
      for (std::size_t index = 0; index < static_cast<std::size_t>(s.pages); ++index)
        s.WritePage(index, s.Take());
      s.WriteClosing();
      s.out.reset();
      std::string closing;
      if (!CloseWritten(std::move(file), &closing)) throw std::runtime_error(closing);
    } catch (const std::exception& error) {
      failure = error.what();
      if (failure.empty()) failure = "unknown error";
    }
    const std::lock_guard<std::mutex> held(s.lock);
    s.failure = failure;
    s.writerDone = true;
    s.changed.notify_all();
  });
}

void PdfDocument::Put(PdfImage image) {
  const faxpage::PageInfo& info = image.page.info;
  if (info.width <= 0 || info.height <= 0)
    throw std::runtime_error("page " + std::to_string(info.number) + " has no pixels (" +
                             std::to_string(info.width) + " x " + std::to_string(info.height) +
                             ")");
  CheckRotate(image.rotate);
  State& s = *state_;
  std::unique_lock<std::mutex> held(s.lock);
  if (!s.started) throw std::logic_error("a PDF page handed in before the write began");
  if (s.handedIn >= static_cast<std::size_t>(s.pages))
    throw std::logic_error("more pages than laid out");
  // The page must be the one laid out here: its number is what its label says.
  const int index = static_cast<int>(s.handedIn);
  while (s.putRun + 1 < s.labelRuns.size() && s.labelRuns[s.putRun + 1].index <= index) ++s.putRun;
  const LabelRun& run = s.labelRuns[s.putRun];
  if (info.number != run.number + (index - run.index))
    throw std::logic_error("page " + std::to_string(info.number) +
                           " handed in where another was laid out");
  s.changed.wait(held, [&s] { return s.writerDone || s.waiting.size() < kPagesWaiting; });
  if (s.writerDone)
    throw std::runtime_error("writing the PDF failed: " +
                             (s.failure.empty() ? std::string("it ended early") : s.failure));
  s.waiting.push_back(std::move(image));
  ++s.handedIn;
  s.changed.notify_all();
}

void PdfDocument::Finish() {
  State& s = *state_;
  if (!s.started) throw std::logic_error("the PDF was never begun");
  if (s.handedIn < static_cast<std::size_t>(s.pages)) {
    s.Stop();
    throw std::logic_error("the PDF is missing pages");
  }
  if (s.writer.joinable()) s.writer.join();
  if (!s.failure.empty()) throw std::runtime_error("writing the PDF failed: " + s.failure);
}

}  // namespace faxpage::io
