// The engine on libtesseract (ocr_engine.h): the page copied into a leptonica image at square
// pixels, turned upright when asked and needed, read, and the words' boxes mapped back to the page.
#include "ocr_engine.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace faxpage::io {
namespace {

// Tesseract's messages (an estimated resolution, a page without text) are not the tool's to
// print: they go nowhere. Where they go is one global setting of tesseract's, which engines
// loaded on several threads at once would each write again as they load, racing each other
// and the engines already reading: it is set once, before the first engine loads.
void QuietTesseract() {
  static std::once_flag once;
  std::call_once(once, [] {
    tesseract::TessBaseAPI settings;
    settings.SetVariable("debug_file", "/dev/null");
  });
}

// The smallest confidence of the orientation found for which a page is turned: tesseract rates
// a clear page of text far above it, a page with a few words or a picture near zero.
constexpr float kOrientationConfidence = 2.0F;

// The mean confidence of the words below which a page whose orientation was looked for is read
// the other way up too: text read right way up scores 85 to 95, upside down below 50.
constexpr float kRereadBelowConfidence = 70.0F;

// Whether name is a tesseract language name or several joined by '+': letters, digits and
// '_', so that a name can never reach outside the folder of language data.
bool IsLanguageName(const std::string& name) {
  if (name.empty() || name.front() == '+' || name.back() == '+') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || (c == '+' && name[i - 1] != '+');
    if (!ok) return false;
  }
  return true;
}

// The Debian packages that give a language name's data: "tesseract-ocr-deu tesseract-ocr-eng".
std::string PackagesOf(const std::string& language) {
  std::string packages;
  std::size_t begin = 0;
  while (begin <= language.size()) {
    std::size_t end = language.find('+', begin);
    if (end == std::string::npos) end = language.size();
    std::string part = language.substr(begin, end - begin);
    std::replace(part.begin(), part.end(), '_', '-');
    std::transform(part.begin(), part.end(), part.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (!packages.empty()) packages += ' ';
    packages += "tesseract-ocr-" + part;
    begin = end + 1;
  }
  return packages;
}

// Tesseract splits its work on a page over OpenMP threads of its own. Pages are read one per
// thread already, on every core, and a team of threads under each of them only oversubscribes
// the machine (a run on 8 threads took 7 times as long): every parallel region tesseract starts
// from the calling thread is made to run on that thread alone. Looked up at run time, as the
// OpenMP runtime is there only when tesseract was built with it.
void ReadOnThisThreadOnly() {
  using SetMaxActiveLevels = void (*)(int);
  static const auto set =
      reinterpret_cast<SetMaxActiveLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (set != nullptr) set(0);
}

// Owns a leptonica image.
struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The rows a page's row is repeated to make its pixels square: 2 for 204 x 98 dpi, 1 for a
// page whose pixels are square already or whose resolution is not known.
int RowRepeat(const Resolution& resolution) {
  if (!resolution.known() || resolution.y >= resolution.x) return 1;
  return std::max(1,
                  static_cast<int>(std::lround(static_cast<double>(resolution.x) / resolution.y)));
}

// A copy of page at square pixels, each row repeated; 1 = black, as in the page. (Rows made
// between two rows, black only where both are, read a few more words of small print but
// misplace the boxes of others: tesseract reads repeated rows more faithfully.)
PixPtr SquareCopy(const BitView& page, int repeat) {
  PixPtr pix(pixCreate(page.width, page.height * repeat, 1));
  if (!pix) throw std::bad_alloc();
  l_uint32* data = pixGetData(pix.get());
  const int wordsPerLine = pixGetWpl(pix.get());
  const int bytes = (page.width + 7) / 8;
  for (int y = 0; y < page.height; ++y) {
    const std::uint8_t* source = page.Row(y);
    for (int copy = 0; copy < repeat; ++copy) {
      l_uint32* line = data + static_cast<std::size_t>(y * repeat + copy) * wordsPerLine;
      for (int x = 0; x < bytes; ++x) SET_DATA_BYTE(line, x, source[x]);
    }
  }
  return pix;
}

// A word's box in pixels, right and bottom exclusive, as tesseract gives it.
struct Box {
  int left, top, right, bottom;
};

// Maps a box in an image turned clockwise by quarters quarter turns back to the image before
// the turn (width x height).
Box TurnBack(const Box& box, int quarters, int width, int height) {
  switch (quarters) {
    case 1:  // (x, y) went to (height - 1 - y, x)
      return {box.top, height - box.right, box.bottom, height - box.left};
    case 2:
      return {width - box.right, height - box.bottom, width - box.left, height - box.top};
    case 3:  // (x, y) went to (y, width - 1 - x)
      return {width - box.bottom, box.left, width - box.top, box.right};
    default:
      return box;
  }
}

// Text tesseract allocated, freed with it.
struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

}  // namespace

struct OcrEngine::State {
  tesseract::TessBaseAPI reader;
  std::unique_ptr<tesseract::TessBaseAPI> orientation;  // only with autoRotate

  // The clockwise quarter turns that show the square copy upright, or 0 when unsure.
  // A page read at its own rows (fine) is judged from a copy of half its resolution: orientation
  // shows in the shapes of letters, which half of a fine page's pixels still hold, and a
  // quarter of the pixels (each black where any of its four is) is judged in a fraction of the
  // time. A page of repeated rows (standard) has no such pixels to spare.
  int UprightQuarters(Pix* square, int dpi, bool reduce) {
    const PixPtr reduced(reduce ? pixReduceRankBinary2(square, 1, nullptr) : nullptr);
    Pix* judged = reduced ? reduced.get() : square;
    orientation->SetImage(judged);
    orientation->SetSourceResolution(reduced && dpi > 0 ? dpi / 2 : dpi);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found =
        orientation->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    orientation->Clear();
    if (!found || confidence < kOrientationConfidence) return 0;
    // degrees is how far the text is turned clockwise from upright: turning it back is the
    // rest of a full turn.
    return ((360 - degrees) / 90) % 4;
  }

  // Reads square turned clockwise by quarters quarter turns into result, the boxes mapped back
  // to the page (rows repeated repeat times); false when tesseract could not read it.
  bool ReadTurned(Pix* square, int quarters, int dpi, int repeat, PageText* result);
};

OcrEngine::OcrEngine(const OcrOptions& options) : state_(std::make_unique<State>()) {
  if (!IsLanguageName(options.language))
    throw OcrError("\"" + options.language + "\" is not a language name (eng, deu, deu+eng...)");
  QuietTesseract();
  if (state_->reader.Init(nullptr, options.language.c_str(), tesseract::OEM_DEFAULT, nullptr, 0,
                          nullptr, nullptr, false) != 0) {
    throw OcrError("the text recognition data of " + options.language +
                   " are not installed (Debian package " + PackagesOf(options.language) + ")");
  }
  state_->reader.SetPageSegMode(tesseract::PSM_AUTO);
  if (options.autoRotate) {
    state_->orientation = std::make_unique<tesseract::TessBaseAPI>();
    if (state_->orientation->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY, nullptr, 0,
                                  nullptr, nullptr, false) != 0) {
      throw OcrError(
          "the orientation data of text recognition are not installed (Debian package "
          "tesseract-ocr-osd)");
    }
    state_->orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
  }
}

OcrEngine::~OcrEngine() = default;

// The mean confidence of a page's words, each counted by its letters: 0 for no words.
float MeanConfidence(const PageText& page) {
  double sum = 0;
  double letters = 0;
  for (const OcrWord& word : page.words) {
    sum += static_cast<double>(word.confidence) * static_cast<double>(word.text.size());
    letters += static_cast<double>(word.text.size());
  }
  return letters > 0 ? static_cast<float>(sum / letters) : 0.0F;
}

bool OcrEngine::State::ReadTurned(Pix* square, int quarters, int dpi, int repeat,
                                  PageText* result) {
  const int squareWidth = static_cast<int>(pixGetWidth(square));
  const int squareHeight = static_cast<int>(pixGetHeight(square));
  PixPtr turned;
  if (quarters != 0) {
    turned.reset(pixRotateOrth(square, quarters));
    if (!turned) throw std::bad_alloc();
  }
  reader.SetImage(turned ? turned.get() : square);
  if (dpi > 0) reader.SetSourceResolution(dpi);
  if (reader.Recognize(nullptr) != 0) {
    reader.Clear();
    return false;
  }
  *result = PageText{};
  const TextPtr text(reader.GetUTF8Text());
  if (text) result->text = text.get();
  const std::unique_ptr<tesseract::ResultIterator> word(reader.GetIterator());
  int line = -1;
  if (word) {
    do {
      if (word->Empty(tesseract::RIL_WORD)) continue;
      if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || line < 0) ++line;
      const TextPtr wordText(word->GetUTF8Text(tesseract::RIL_WORD));
      Box box{};
      if (!wordText ||
          !word->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom))
        continue;
      box = TurnBack(box, quarters, squareWidth, squareHeight);
      OcrWord found;
      found.text = wordText.get();
      found.left = box.left;
      found.width = box.right - box.left;
      // Back from the repeated rows to the page's own.
      found.top = box.top / repeat;
      found.height = (box.bottom + repeat - 1) / repeat - found.top;
      found.confidence = word->Confidence(tesseract::RIL_WORD);
      found.line = line;
      result->words.push_back(std::move(found));
    } while (word->Next(tesseract::RIL_WORD));
  }
  reader.Clear();
  result->rotate = quarters * 90;
  result->read = true;
  return true;
}

PageText OcrEngine::Read(const BitView& page) {
  PageText result;
  const int repeat = RowRepeat(page.resolution);
  const std::size_t pixels =
      static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height) * repeat;
  if (page.width <= 0 || page.height <= 0) {
    result.read = true;  // a page without pixels holds no text
    return result;
  }
  if (pixels > kMaxOcrPixels) {
    result.warning = "too large to read its text (" + std::to_string(page.width) + " x " +
                     std::to_string(page.height * repeat) + " pixels)";
    return result;
  }
  const int dpi = page.resolution.known() ? page.resolution.x : 0;
  ReadOnThisThreadOnly();
  try {
    const PixPtr square = SquareCopy(page, repeat);
    int quarters = 0;
    if (state_->orientation) quarters = state_->UprightQuarters(square.get(), dpi, repeat == 1);
    if (!state_->ReadTurned(square.get(), quarters, dpi, repeat, &result)) {
      result = PageText{};
      result.warning = "its text could not be recognised";
      return result;
    }
    // Orientation detection can take a page for its upside-down self (few lines, small
    // letters at 98 rows per inch); text read upside down is read with low confidence, so a
    // page read poorly is read the other way up too, and the better reading kept.
    if (state_->orientation && MeanConfidence(result) < kRereadBelowConfidence) {
      PageText other;
      if (state_->ReadTurned(square.get(), (quarters + 2) % 4, dpi, repeat, &other) &&
          MeanConfidence(other) > MeanConfidence(result))
        result = std::move(other);
    }
  } catch (const std::bad_alloc&) {
    state_->reader.Clear();
    result = PageText{};
    result.warning = "not enough memory to read its text";
  } catch (const std::exception& error) {
    state_->reader.Clear();
    result = PageText{};
    result.warning = std::string("its text could not be recognised: ") + error.what();
  }
  return result;
}

}  // namespace faxpage::io
