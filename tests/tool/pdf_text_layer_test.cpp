// The invisible text layer of PDF pages and its glyph-less font, in PDFs assembled here with
// qpdf's object model (a page with a white image, the layer's operators as its content, the
// font's parts as objects) and read back by the programs people find and copy text with:
// poppler's pdftotext (the words, their order and spaces, and with -bbox each word over its
// box) and MuPDF's mutool, at both fax resolutions and every page rotation; the font program
// itself parsed by fontTools.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf_text_layer.h"
#include "peer_commands.h"
#include "support/fax_file_builder.h"

namespace faxtest {
namespace {

using faxpage::io::InvisibleTextOperators;
using faxpage::io::OcrWord;
using faxpage::io::PageText;
using faxpage::io::PdfPageFrame;
using faxpage::io::TextFontParts;

// The two fax resolutions' letter-size pages: fine (204 x 196 dpi) and standard (204 x 98).
const PdfPageFrame kFine{1728, 2292, 1728 * 72.0 / 204, 2292 * 72.0 / 196};
const PdfPageFrame kStandard{1728, 1146, 1728 * 72.0 / 204, 1146 * 72.0 / 98};

// A rectangle in points.
struct Box {
  double x0, y0, x1, y1;
};

// A page of the test PDF: its text layer and /Rotate.
struct TestPage {
  PageText text;
  PdfPageFrame frame;
};

// part.dictionary with each "@N@" replaced by a reference to objects[N].
std::string Resolved(const std::string& dictionary, const std::vector<QPDFObjectHandle>& objects) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = dictionary.find('@', at);
    if (open == std::string::npos) break;
    const std::size_t close = dictionary.find('@', open + 1);
    if (close == std::string::npos) throw std::runtime_error("an unclosed @ in " + dictionary);
    const std::size_t index = std::stoul(dictionary.substr(open + 1, close - open - 1));
    if (index >= objects.size()) throw std::runtime_error("no font part " + dictionary);
    out += dictionary.substr(at, open - at);
    out += std::to_string(objects[index].getObjectID()) + " 0 R";
    at = close + 1;
  }
  return out + dictionary.substr(at);
}

// Writes a PDF of pages, each a white image with its text layer over it in the font of
// TextFontParts(), as a PDF writer would assemble them.
void WritePdf(const std::string& path, const std::vector<TestPage>& pages) {
  QPDF pdf;
  pdf.emptyPDF();
  const auto& parts = TextFontParts();
  std::vector<QPDFObjectHandle> objects;
  for (const auto& part : parts)
    objects.push_back(part.stream ? QPDFObjectHandle::newStream(&pdf)
                                  : pdf.makeIndirectObject(QPDFObjectHandle::newNull()));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    QPDFObjectHandle dictionary =
        QPDFObjectHandle::parse(&pdf, Resolved(parts[i].dictionary, objects));
    if (parts[i].stream) {
      objects[i].replaceDict(dictionary);
      objects[i].replaceStreamData(*parts[i].stream, dictionary.getKey("/Filter"),
                                   dictionary.getKey("/DecodeParms"));
    } else {
      pdf.replaceObject(objects[i].getObjGen(), dictionary);
    }
  }
  QPDFPageDocumentHelper document(pdf);
  for (const TestPage& page : pages) {
    const double w = page.frame.widthPoints;
    const double h = page.frame.heightPoints;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::string(1, '\xff'));
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 >>"));
    std::ostringstream content;
    content.precision(6);
    content << std::fixed << "q " << w << " 0 0 " << h << " 0 0 cm /Im0 Do Q\n"
            << InvisibleTextOperators(page.text, page.frame);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey(faxpage::io::kTextFontName, objects[0]);
    QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
    images.replaceKey("/Im0", image);
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/XObject", images);
    QPDFObjectHandle object = QPDFObjectHandle::newDictionary();
    object.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    object.replaceKey("/MediaBox",
                      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                          QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                          QPDFObjectHandle::newReal(w, 3), QPDFObjectHandle::newReal(h, 3)}));
    object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.text.rotate));
    object.replaceKey("/Resources", resources);
    object.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.str()));
    document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(object)), false);
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.setDeterministicID(true);
  writer.write();
}

// A point of the shown page (points from its top left, y down) on the unturned page (points
// from its bottom left, y up), and back.
void ShownToUser(const PdfPageFrame& f, int rotate, double sx, double sy, double& x, double& y) {
  const double w = f.widthPoints;
  const double h = f.heightPoints;
  switch (rotate) {
    case 0:
      x = sx, y = h - sy;
      break;
    case 90:
      x = sy, y = sx;
      break;
    case 180:
      x = w - sx, y = sy;
      break;
    default:
      x = w - sy, y = h - sx;
      break;
  }
}
void UserToShown(const PdfPageFrame& f, int rotate, double x, double y, double& sx, double& sy) {
  const double w = f.widthPoints;
  const double h = f.heightPoints;
  switch (rotate) {
    case 0:
      sx = x, sy = h - y;
      break;
    case 90:
      sx = y, sy = x;
      break;
    case 180:
      sx = w - x, sy = y;
      break;
    default:
      sx = h - y, sy = w - x;
      break;
  }
}

// A word set on the shown page at box (points, top-left origin), as OCR gives it: its box in
// the unturned page's pixels.
OcrWord WordAt(const PdfPageFrame& f, int rotate, const std::string& text, const Box& shown,
               int line) {
  double xa, ya, xb, yb;
  ShownToUser(f, rotate, shown.x0, shown.y0, xa, ya);
  ShownToUser(f, rotate, shown.x1, shown.y1, xb, yb);
  const double xScale = f.widthPixels / f.widthPoints;
  const double yScale = f.heightPixels / f.heightPoints;
  OcrWord word;
  word.text = text;
  word.left = static_cast<int>(std::lround(std::min(xa, xb) * xScale));
  word.width = static_cast<int>(std::lround(std::max(xa, xb) * xScale)) - word.left;
  word.top = static_cast<int>(std::lround((f.heightPoints - std::max(ya, yb)) * yScale));
  word.height =
      static_cast<int>(std::lround((f.heightPoints - std::min(ya, yb)) * yScale)) - word.top;
  word.confidence = 90;
  word.line = line;
  return word;
}

// Where a word's box (unturned pixels) is on the shown page, in points from its top left.
Box ShownBox(const PdfPageFrame& f, int rotate, const OcrWord& word) {
  const double xScale = f.widthPoints / f.widthPixels;
  const double yScale = f.heightPoints / f.heightPixels;
  const double x0 = word.left * xScale;
  const double x1 = (word.left + word.width) * xScale;
  const double y1 = f.heightPoints - word.top * yScale;
  const double y0 = f.heightPoints - (word.top + word.height) * yScale;
  double ax, ay, bx, by;
  UserToShown(f, rotate, x0, y0, ax, ay);
  UserToShown(f, rotate, x1, y1, bx, by);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// The lines of words of the test page, with letters of other scripts than ASCII.
const std::vector<std::vector<std::string>> kLines = {
    {"Invoice", "No.", "4711"},
    {"café", "Straße", "€20", "naïve"},
    {"Total:", "1,234.50"},
};

// The number of characters of UTF-8 text.
int Characters(const std::string& utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// kLines set on the shown page at rotate: an inch in from its top left, 7 points a character,
// 12 points high, lines 24 points apart.
PageText TestText(const PdfPageFrame& frame, int rotate) {
  PageText text;
  text.read = true;
  text.rotate = rotate;
  for (std::size_t line = 0; line < kLines.size(); ++line) {
    double x = 72;
    const double y = 72 + 24.0 * static_cast<double>(line);
    for (const std::string& word : kLines[line]) {
      const double width = 7.0 * Characters(word);
      text.words.push_back(
          WordAt(frame, rotate, word, {x, y, x + width, y + 12}, static_cast<int>(line)));
      x += width + 7;
    }
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Text as lines with the spaces at their ends dropped and empty lines and form feeds left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ExpectedLines() {
  std::vector<std::string> lines;
  for (const auto& words : kLines) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    lines.push_back(line);
  }
  return lines;
}

// A word as pdftotext -bbox gives it: its text and box on the shown page.
struct FoundWord {
  std::string text;
  Box box;
};

std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    std::size_t at = 0;
    while ((at = text.find(entity, at)) != std::string::npos) {
      text.replace(at, std::string(entity).size(), character);
      at += std::string(character).size();
    }
  }
  return text;
}

std::vector<FoundWord> BboxWords(const std::string& html) {
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<FoundWord> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    words.push_back(
        {Unescaped(m[5]), {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
  }
  return words;
}

class PdfTextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    FAXTEST_NEED_PEER(HasProgram("pdftotext"), "poppler's pdftotext is not installed");
    FAXTEST_NEED_PEER(HasProgram("mutool"), "MuPDF's mutool is not installed");
    FAXTEST_NEED_PEER(HasProgram("qpdf"), "qpdf is not installed");
  }
  // Writes pages as name in dir and checks the file with qpdf.
  std::string Write(const std::string& name, const std::vector<TestPage>& pages) {
    const std::string path = dir.File(name);
    WritePdf(path, pages);
    const Command check = Shell("qpdf --check " + Quoted(path));
    EXPECT_EQ(check.status, 0) << check.out;
    return path;
  }
  std::string PdfToText(const std::string& pdf, const std::string& options = "") {
    const std::string out = pdf + ".txt";
    const Command run =
        Shell("pdftotext -enc UTF-8 " + options + " " + Quoted(pdf) + " " + Quoted(out));
    EXPECT_EQ(run.status, 0) << run.out;
    return ReadFile(out);
  }
  std::string MuTool(const std::string& pdf) {
    const std::string out = pdf + ".mutool.txt";
    // convert, not draw: draw's text output leaves invisible text out.
    const Command run = Shell("mutool convert -F text -o " + Quoted(out) + " " + Quoted(pdf));
    EXPECT_EQ(run.status, 0) << run.out;
    return ReadFile(out);
  }

  TempDir dir;
};

// Every frame and rotation: pdftotext and mutool read the words in order, a space between
// words and a line for each line, with non-ASCII letters as they were; pdftotext -bbox finds
// each word within a tenth of an inch of its box on the page as shown.
TEST_F(PdfTextLayer, WordsReadInOrderOverTheirBoxesAtEveryFrameAndRotation) {
  struct Case {
    const char* name;
    PdfPageFrame frame;
    int rotate;
  };
  const Case cases[] = {
      {"fine, upright", kFine, 0},
      {"fine, turned 90", kFine, 90},
      {"fine, turned 180", kFine, 180},
      {"fine, turned 270", kFine, 270},
      {"standard, upright", kStandard, 0},
      {"standard, turned 90", kStandard, 90},
      {"standard, turned 180", kStandard, 180},
      {"standard, turned 270", kStandard, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageText text = TestText(c.frame, c.rotate);
    const std::string pdf =
        Write(std::string("page") + std::to_string(&c - cases) + ".pdf", {{text, c.frame}});

    EXPECT_EQ(Lines(PdfToText(pdf)), ExpectedLines());
    EXPECT_EQ(Lines(MuTool(pdf)), ExpectedLines());

    const std::vector<FoundWord> found = BboxWords(PdfToText(pdf, "-bbox"));
    ASSERT_EQ(found.size(), text.words.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(text.words[i].text);
      EXPECT_EQ(found[i].text, text.words[i].text);
      const Box want = ShownBox(c.frame, c.rotate, text.words[i]);
      constexpr double kTenthInch = 7.2;
      EXPECT_NEAR(found[i].box.x0, want.x0, kTenthInch);
      EXPECT_NEAR(found[i].box.y0, want.y0, kTenthInch);
      EXPECT_NEAR(found[i].box.x1, want.x1, kTenthInch);
      EXPECT_NEAR(found[i].box.y1, want.y1, kTenthInch);
    }
  }
}

}  // namespace
}  // namespace faxtest
