// The invisible text layer of PDF pages and its glyph-less font, in PDFs assembled here with
// qpdf's object model (a page with a white image, the layer's operators as its content, the
// font's parts as objects) and read back by the programs people find and copy text with:
// poppler's pdftotext (the words, their order and spaces, and with -bbox each word over its
// box), MuPDF's mutool and pdf.js, at both fax resolutions and every page rotation; archival
// pages judged by PDFBox's PDF/A-1b validator; the font program itself parsed by fontTools.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gray_profile.h"
#include "pdf_text_layer.h"
#include "pdfa.h"
#include "peer_commands.h"
#include "support/fax_file_builder.h"
#include "support/ocr_words.h"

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

// How a test PDF is made: as a plain PDF or as an archival one (PDF/A-1b, as the writer makes
// it), with the font's parts as given.
struct Assembly {
  bool archival = false;
  // The words drawn visibly (0 Tr), for a validator that looks at the fonts of visible text only.
  bool visible = false;
  std::vector<faxpage::io::PdfFontPart> parts = TextFontParts();
};

// Writes a PDF of pages, each a white image with its text layer over it in the font of
// assembly.parts, as a PDF writer would assemble them.
// Adds to pdf what makes the writer's documents archival, with its metadata and profile: the
// title and dates in info, the metadata stream and the gray output intent in the catalog.
void AddArchivalParts(QPDF& pdf, QPDFObjectHandle info, const std::string& producer) {
  const std::time_t created = 1767225600;
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("text.fax"));
  info.replaceKey("/CreationDate", QPDFObjectHandle::newString(faxpage::io::PdfDate(created)));
  info.replaceKey("/ModDate", QPDFObjectHandle::newString(faxpage::io::PdfDate(created)));
  QPDFObjectHandle metadata = QPDFObjectHandle::newStream(
      &pdf, faxpage::io::ArchivalMetadata("text.fax", producer, created));
  metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  pdf.getRoot().replaceKey("/Metadata", metadata);
  QPDFObjectHandle profile = QPDFObjectHandle::newStream(
      &pdf, std::string(reinterpret_cast<const char*>(faxpage::io::kGrayProfile),
                        faxpage::io::kGrayProfileSize));
  profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(1));
  QPDFObjectHandle intent = QPDFObjectHandle::parse(
      "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Gray) >>");
  intent.replaceKey("/DestOutputProfile", profile);
  pdf.getRoot().replaceKey(
      "/OutputIntents",
      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{pdf.makeIndirectObject(intent)}));
}

void WritePdf(const std::string& path, const std::vector<TestPage>& pages,
              const Assembly& assembly = {}) {
  QPDF pdf;
  pdf.emptyPDF();
  const auto& parts = assembly.parts;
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
    std::string operators = content.str();
    for (std::size_t at = 0;
         assembly.visible && (at = operators.find("\n3 Tr\n", at)) != std::string::npos;)
      operators.replace(at + 1, 1, "0");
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
    object.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, operators));
    document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(object)), false);
  }
  const std::string producer = "faxpage text layer test";
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  if (assembly.archival) AddArchivalParts(pdf, pdf.getTrailer().getKey("/Info"), producer);
  QPDFWriter writer(pdf, path.c_str());
  writer.setDeterministicID(true);
  if (assembly.archival) {
    // The layout PDF/A-1 asks for.
    writer.setMinimumPDFVersion("1.4");
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setNewlineBeforeEndstream(true);
  }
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

// The bytes of the file at path; "" when there is none.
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

// kLines as text readers should give them: the words of a line parted by one space.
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

// XML text with its character entities replaced by the characters they stand for.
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

// The words of pdftotext -bbox's output, in its order.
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

// A page read upright, or turned by rotate, with words (boxes in the unturned page's pixels).
PageText Words(const std::vector<OcrWord>& words, int rotate = 0) {
  PageText text;
  text.read = true;
  text.rotate = rotate;
  text.words = words;
  return text;
}

// The hex strings the operators show, one for each Tj, as written.
std::vector<std::string> ShownHex(const std::string& operators) {
  static const std::regex shown("<([0-9A-F]*)> Tj");
  std::vector<std::string> hex;
  for (auto it = std::sregex_iterator(operators.begin(), operators.end(), shown);
       it != std::sregex_iterator(); ++it)
    hex.push_back((*it)[1]);
  return hex;
}

// How often needle occurs in haystack.
int Count(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++count;
  return count;
}

// A font part's stream as qpdf decodes it through the part's own /Filter.
std::string Decoded(const faxpage::io::PdfFontPart& part) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle dictionary = QPDFObjectHandle::parse(&pdf, Resolved(part.dictionary, {}));
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceStreamData(part.stream.value(), dictionary.getKey("/Filter"),
                           dictionary.getKey("/DecodeParms"));
  const auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

class PdfTextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    FAXTEST_NEED_PEER(HasProgram("pdftotext"), "poppler's pdftotext is not installed");
    FAXTEST_NEED_PEER(HasProgram("mutool"), "MuPDF's mutool is not installed");
    FAXTEST_NEED_PEER(HasProgram("qpdf"), "qpdf is not installed");
  }
  // Writes pages as name in dir, checks the file with qpdf and gives its path.
  std::string Write(const std::string& name, const std::vector<TestPage>& pages,
                    const Assembly& assembly = {}) {
    const std::string path = dir.File(name);
    WritePdf(path, pages, assembly);
    const Command check = Shell("qpdf --check " + Quoted(path));
    EXPECT_EQ(check.status, 0) << check.out;
    return path;
  }
  // The text poppler's pdftotext finds in pdf, as UTF-8, with options (-bbox: as XHTML).
  std::string PdfToText(const std::string& pdf, const std::string& options = "") {
    const std::string out = pdf + ".txt";
    const Command run =
        Shell("pdftotext -enc UTF-8 " + options + " " + Quoted(pdf) + " " + Quoted(out));
    EXPECT_EQ(run.status, 0) << run.out;
    return ReadFile(out);
  }
  // The text MuPDF finds in pdf.
  std::string MuTool(const std::string& pdf) {
    const std::string out = pdf + ".mutool.txt";
    // convert, not draw: draw's text output leaves invisible text out.
    const Command run = Shell("mutool convert -F text -o " + Quoted(out) + " " + Quoted(pdf));
    EXPECT_EQ(run.status, 0) << run.out;
    return ReadFile(out);
  }

  // The text pdf.js copies out of pdf (tests/browser/page_text.mjs, in node).
  std::string PdfJsText(const std::string& pdf) {
    const Command run =
        Shell("node " + Quoted(std::string(FAXPAGE_BROWSER_DIR) + "/page_text.mjs") + " " +
              Quoted(pdf) + " 2>/dev/null");
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out;
  }
  // Whether node and tests/browser's pdf.js are there.
  static bool HasPdfJsInNode() {
    return HasProgram("node") && std::ifstream(std::string(FAXPAGE_BROWSER_DIR) +
                                               "/node_modules/pdfjs-dist/legacy/build/pdf.mjs")
                                     .good();
  }

  TempDir dir;
};

// Every frame and rotation: pdftotext and mutool read the words in order, a space between
// words and a line for each line, with non-ASCII letters as they were; pdftotext -bbox finds
// each word over its box on the page as shown, to a point.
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
      // A tenth of an inch is as near as a reader needs; the glyphs cover the box to a point,
      // which also finds a baseline set off by the font's descent.
      constexpr double kNear = 1.0;
      EXPECT_NEAR(found[i].box.x0, want.x0, kNear);
      EXPECT_NEAR(found[i].box.y0, want.y0, kNear);
      EXPECT_NEAR(found[i].box.x1, want.x1, kNear);
      EXPECT_NEAR(found[i].box.y1, want.y1, kNear);
    }
  }
}

// pdf.js, as a browser's find and copy use it, reads the same lines at both resolutions and
// every rotation, non-ASCII letters as they were.
TEST_F(PdfTextLayer, PdfJsCopiesTheSameLinesAtEveryFrameAndRotation) {
  FAXTEST_NEED_PEER(HasPdfJsInNode(),
                    "pdf.js (tests/browser's npm packages, ./dev.sh setup) or node is missing");
  std::vector<TestPage> pages;
  for (const PdfPageFrame& frame : {kFine, kStandard})
    for (int rotate : {0, 90, 180, 270}) pages.push_back({TestText(frame, rotate), frame});
  const std::string text = PdfJsText(Write("pages.pdf", pages));
  std::vector<std::string> byPage;
  std::istringstream in(text);
  for (std::string page; std::getline(in, page, '\f');) byPage.push_back(page);
  ASSERT_EQ(byPage.size(), pages.size()) << text;
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(Lines(byPage[i]), ExpectedLines())
        << "page " << i + 1 << " at " << pages[i].text.rotate;
}

// As an archival PDF, pages with their text layers pass PDFBox's PDF/A-1b validator: the font is
// embedded, its widths are the font program's, no .notdef glyph is shown. The validator looks
// at the fonts of visible text only, so the words are drawn visibly too, and there the font
// broken in each of those ways fails the rule it breaks, so the verdict looks at the font.
TEST_F(PdfTextLayer, ArchivalPdfWithTheTextLayerPassesPreflightWhereABrokenFontFails) {
  FAXTEST_NEED_PEER(HasPreflight(), "PDFBox's preflight is not installed (./dev.sh setup)");
  // A part's dictionary with one thing in it replaced.
  auto changed = [](std::size_t part, const std::string& from, const std::string& to) {
    Assembly assembly{true, true};
    std::string& dictionary = assembly.parts.at(part).dictionary;
    const std::size_t at = dictionary.find(from);
    if (at == std::string::npos) throw std::runtime_error(from + " is not in " + dictionary);
    dictionary.replace(at, from.size(), to);
    return assembly;
  };
  // Every CID to glyph 0, .notdef.
  Assembly notdef{true, true};
  std::string toNotdef(2 * 65536, '\0');
  notdef.parts.at(5) = {"<< >>", toNotdef};
  struct Case {
    const char* name;
    Assembly assembly;
    const char* rule;  // the rule broken, nullptr for a valid file
  };
  const Case cases[] = {
      {"as made", Assembly{true}, nullptr},
      {"as made, drawn visibly", Assembly{true, true}, nullptr},
      {"widths not the program's", changed(1, "/DW 500", "/DW 600"), "\n3.1.6 :"},
      {"the font program left out", changed(2, " /FontFile2 @3@", ""), "\n3.1.3 :"},
      {"every code shown as .notdef", notdef, "\n3.3.1 :"},
  };
  std::vector<TestPage> pages;
  for (int rotate : {0, 90}) pages.push_back({TestText(kFine, rotate), kFine});
  pages.push_back({TestText(kStandard, 180), kStandard});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf =
        Write(std::string("archival-") + std::to_string(&c - cases) + ".pdf", pages, c.assembly);
    const Command verdict = Preflight(pdf);
    if (c.rule == nullptr) {
      EXPECT_EQ(verdict.status, 0) << verdict.out;
      EXPECT_EQ(Lines(PdfToText(pdf)).size(), 3 * kLines.size());
    } else {
      EXPECT_NE(verdict.status, 0) << verdict.out;
      EXPECT_NE(verdict.out.find(c.rule), std::string::npos) << verdict.out;
    }
  }
}

// Words' UTF-8 as the 2-byte codes shown: code points of the Basic Multilingual Plane as they
// are, and U+FFFD for a character beyond it and for each ill-formed part of the text; pdftotext
// copies the same characters out of the page.
TEST_F(PdfTextLayer, CharactersAreShownAsTheirCodePointsAndIllFormedTextAsReplacements) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string codes;   // the hex shown, less the space after the word
    std::string copied;  // what pdftotext gives back, as UTF-8
  };
  const Case cases[] = {
      {"ASCII", "Fax", "004600610078", "Fax"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", "00E9007400E9", "\xC3\xA9t\xC3\xA9"},
      {"three bytes",
       "\xE2\x82\xAC"
       "5",
       "20AC0035",
       "\xE2\x82\xAC"
       "5"},
      {"CJK", "\xE6\xBC\xA2\xE5\xAD\x97", "6F225B57", "\xE6\xBC\xA2\xE5\xAD\x97"},
      {"Greek and Cyrillic", "\xCE\xA9\xD0\x96", "03A90416", "\xCE\xA9\xD0\x96"},
      {"beyond U+FFFF",
       "a\xF0\x9F\x98\x80"
       "b",
       "0061FFFD0062",
       "a\xEF\xBF\xBD"
       "b"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "0061FFFD0062",
       "a\xEF\xBF\xBD"
       "b"},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       "0061FFFDFFFD0062",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"overlong three bytes", "a\xE0\x80\xAF", "0061FFFDFFFDFFFD",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "a\xED\xA0\x80", "0061FFFDFFFDFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "a\xF4\x90\x80\x80", "0061FFFDFFFDFFFDFFFD",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short", "a\xE2\x82", "0061FFFD", "a\xEF\xBF\xBD"},
      {"cut short before a letter", "a\xE2\x82z", "0061FFFD007A", "a\xEF\xBF\xBDz"},
      {"byte no character begins with", "a\xFF", "0061FFFD", "a\xEF\xBF\xBD"},
  };
  PageText page = Words({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> hex =
        ShownHex(InvisibleTextOperators(Words({Word(c.utf8, 100, 100, 300, 40)}), kFine));
    ASSERT_EQ(hex.size(), 1u);
    EXPECT_EQ(hex[0], c.codes + "0020");
    const int line = static_cast<int>(page.words.size());
    page.words.push_back(Word(c.utf8, 100, 100 + 60 * line, 300, 40, line));
  }
  const std::vector<std::string> lines = Lines(PdfToText(Write("characters.pdf", {{page, kFine}})));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], cases[i].copied) << cases[i].name;
}

// What is left out and what is kept: no words give no operators at all; a word without text or
// a box without area is left out; a box reaching past the page is cut to it, and its word still
// read there; every line its own text object, in the order of the words.
TEST_F(PdfTextLayer, WordsWithoutTextOrAreaAreLeftOutAndLinesFollowTheWords) {
  struct Case {
    const char* name;
    std::vector<OcrWord> words;
    int textObjects;  // BT..ET, one a line
    int shown;        // words shown
  };
  const Case cases[] = {
      {"no words", {}, 0, 0},
      {"a word without text", {Word("", 10, 10, 100, 30)}, 0, 0},
      {"a box without width", {Word("a", 10, 10, 0, 30)}, 0, 0},
      {"a box without height", {Word("a", 10, 10, 100, 0)}, 0, 0},
      {"a box of negative size", {Word("a", 10, 10, -100, 30)}, 0, 0},
      {"a box right of the page", {Word("a", 1728, 10, 100, 30)}, 0, 0},
      {"a box above the page", {Word("a", 10, -40, 100, 30)}, 0, 0},
      {"one word and one left out", {Word("a", 10, 10, 100, 30), Word("", 200, 10, 100, 30)}, 1, 1},
      {"three lines",
       {Word("a", 10, 10, 50, 30, 0), Word("b", 70, 10, 50, 30, 0), Word("c", 10, 50, 50, 30, 1),
        Word("d", 10, 90, 50, 30, 2)},
       3,
       4},
      {"a line coming back",
       {Word("a", 10, 10, 50, 30, 0), Word("b", 10, 50, 50, 30, 1), Word("c", 70, 10, 50, 30, 0)},
       3,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string operators = InvisibleTextOperators(Words(c.words), kFine);
    if (c.shown == 0) {
      EXPECT_EQ(operators, "");
      continue;
    }
    EXPECT_EQ(operators.rfind("q\n", 0), 0u) << operators;
    EXPECT_EQ(operators.substr(operators.size() - 2), "Q\n") << operators;
    EXPECT_EQ(Count(operators, "BT\n"), c.textObjects);
    EXPECT_EQ(Count(operators, "ET\n"), c.textObjects);
    // Invisible once for all: the rendering mode is text state, which BT does not reset.
    EXPECT_EQ(operators.rfind("q\n3 Tr\n", 0), 0u) << operators;
    EXPECT_EQ(Count(operators, "3 Tr\n"), 1);
    EXPECT_EQ(static_cast<int>(ShownHex(operators).size()), c.shown);
  }

  // Boxes hanging over the left and right sides of the page, and over its bottom, read where
  // they are on it.
  const PageText hanging =
      Words({Word("left", -200, 300, 400, 40, 0), Word("right", 1500, 300, 400, 40, 0),
             Word("bottom", 800, 2270, 300, 60, 1)});
  const std::vector<FoundWord> found =
      BboxWords(PdfToText(Write("hanging.pdf", {{hanging, kFine}}), "-bbox"));
  ASSERT_EQ(found.size(), 3u);
  const double pixel = 72.0 / 204;
  EXPECT_EQ(found[0].text, "left");
  EXPECT_NEAR(found[0].box.x0, 0, 0.1);
  EXPECT_NEAR(found[0].box.x1, 200 * pixel, 7.2);
  EXPECT_EQ(found[1].text, "right");
  EXPECT_NEAR(found[1].box.x0, 1500 * pixel, 7.2);
  EXPECT_NEAR(found[1].box.x1, kFine.widthPoints, 7.2);
  EXPECT_EQ(found[2].text, "bottom");
  EXPECT_NEAR(found[2].box.y1, kFine.heightPoints, 7.2);
  EXPECT_NEAR(found[2].box.y0, 2270 * 72.0 / 196, 7.2);
}

// Words whose boxes touch or all but touch, as tesseract gives them for "of April.", read as
// words of their own, upright and upside down (where the page's pixels run the other way).
TEST_F(PdfTextLayer, WordsWhoseBoxesTouchReadApart) {
  struct Case {
    const char* name;
    int gap;  // pixels between one box and the next
  };
  for (const Case c : {Case{"touching", 0}, Case{"a pixel apart", 1}, Case{"overlapping", -2}}) {
    for (const int rotate : {0, 180}) {
      SCOPED_TRACE(std::string(c.name) + ", turned " + std::to_string(rotate));
      std::vector<OcrWord> words;
      int left = 300;
      for (const auto& [text, width] : {std::pair{"of", 60}, {"April.", 160}, {"next", 120}}) {
        // Upside down, the words run from the page's right to its left.
        const int x = rotate == 0 ? left : kFine.widthPixels - left - width;
        words.push_back(Word(text, x, 300, width, 40, 0));
        left += width + c.gap;
      }
      const std::string read = PdfToText(Write(std::string("touching") + std::to_string(c.gap + 2) +
                                                   "-" + std::to_string(rotate) + ".pdf",
                                               {{Words(words, rotate), kFine}}));
      EXPECT_NE(read.find("of April. next"), std::string::npos) << read;
    }
  }
}

// The same words give the same bytes; a turn is taken modulo 360; frames without pixels or
// size and turns that are not quarter turns are refused.
TEST_F(PdfTextLayer, OperatorsAreTheSameEveryTimeAndOddInputIsRefused) {
  const PageText text = TestText(kStandard, 0);
  EXPECT_EQ(InvisibleTextOperators(text, kStandard), InvisibleTextOperators(text, kStandard));
  EXPECT_NE(InvisibleTextOperators(text, kStandard), InvisibleTextOperators(text, kFine));

  PageText turned = text;
  turned.rotate = 270;
  PageText negative = text;
  negative.rotate = -90;
  PageText beyond = text;
  beyond.rotate = 630;
  EXPECT_EQ(InvisibleTextOperators(negative, kFine), InvisibleTextOperators(turned, kFine));
  EXPECT_EQ(InvisibleTextOperators(beyond, kFine), InvisibleTextOperators(turned, kFine));

  PageText slanted = text;
  slanted.rotate = 45;
  EXPECT_THROW(InvisibleTextOperators(slanted, kFine), std::invalid_argument);
  const PdfPageFrame frames[] = {
      {0, 2292, 609.9, 842.0}, {1728, 0, 609.9, 842.0},           {1728, 2292, 0, 842.0},
      {1728, 2292, 609.9, -1}, {1728, 2292, std::nan(""), 842.0}, {1728, 2292, 609.9, HUGE_VAL},
  };
  for (const PdfPageFrame& frame : frames)
    EXPECT_THROW(InvisibleTextOperators(text, frame), std::invalid_argument)
        << frame.widthPixels << "x" << frame.heightPixels << " over " << frame.widthPoints << "x"
        << frame.heightPoints;
}

// The font's objects: references only to parts there are, no /Length, streams where the
// objects are streams, the descendant's /DW the glyph's advance in the font program, every CID
// mapped to glyph 1, and a font program fontTools parses with the tables PDF readers need, an
// empty glyph 1 and installable embedding; the program is what the build script makes, and
// the script makes the same bytes every time.
TEST_F(PdfTextLayer, FontPartsAgreeWithTheFontProgramFontToolsReads) {
  const std::string python = FAXPAGE_FONTTOOLS_PYTHON;
  FAXTEST_NEED_PEER(Shell(python + " -c 'import fontTools'").status == 0,
                    "fontTools is not installed (python3-fonttools)");
  const auto& parts = TextFontParts();
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(&parts, &TextFontParts());
  const bool streams[] = {false, false, false, true, true, true};
  const char* kinds[] = {"/Type /Font /Subtype /Type0",
                         "/Type /Font /Subtype /CIDFontType2",
                         "/Type /FontDescriptor",
                         "/Length1",
                         "",
                         ""};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].stream.has_value(), streams[i]);
    EXPECT_EQ(parts[i].dictionary.find("/Length "), std::string::npos);
    EXPECT_NE(parts[i].dictionary.find(kinds[i]), std::string::npos) << parts[i].dictionary;
    static const std::regex reference("@([0-9]+)@");
    for (auto it = std::sregex_iterator(parts[i].dictionary.begin(), parts[i].dictionary.end(),
                                        reference);
         it != std::sregex_iterator(); ++it)
      EXPECT_LT(std::stoul((*it)[1]), parts.size());
    EXPECT_EQ(parts[i].dictionary.find('+'), std::string::npos) << "a subset font's name";
  }
  EXPECT_NE(parts[0].dictionary.find("/Encoding /Identity-H"), std::string::npos);
  EXPECT_NE(parts[0].dictionary.find("/ToUnicode @4@"), std::string::npos);
  EXPECT_NE(parts[1].dictionary.find("/Registry (Adobe) /Ordering (Identity) /Supplement 0"),
            std::string::npos);
  EXPECT_NE(parts[1].dictionary.find("/CIDToGIDMap @5@"), std::string::npos);
  EXPECT_NE(parts[2].dictionary.find("/FontFile2 @3@"), std::string::npos);

  const std::string map = Decoded(parts[5]);
  ASSERT_EQ(map.size(), 2u * 65536);
  for (std::size_t cid = 0; cid < 65536; ++cid)
    ASSERT_EQ(map.substr(2 * cid, 2), std::string("\0\1", 2)) << "CID " << cid;
  const std::string cmap = Decoded(parts[4]);
  EXPECT_NE(cmap.find("<0000> <FFFF>"), std::string::npos) << cmap;
  // Every code to itself, in ranges that vary in their last byte only, at most 100 a block,
  // but for the surrogates, which are no characters.
  static const std::regex block("([0-9]+) beginbfrange\n([^e]*)endbfrange");
  static const std::regex range("<([0-9A-F]{2})00> <([0-9A-F]{2})FF> <([0-9A-F]{2})00>\n");
  std::vector<int> firstBytes;
  for (auto b = std::sregex_iterator(cmap.begin(), cmap.end(), block); b != std::sregex_iterator();
       ++b) {
    const std::string ranges = (*b)[2];
    int inBlock = 0;
    for (auto r = std::sregex_iterator(ranges.begin(), ranges.end(), range);
         r != std::sregex_iterator(); ++r, ++inBlock) {
      EXPECT_EQ((*r)[1], (*r)[2]);
      EXPECT_EQ((*r)[1], (*r)[3]);
      firstBytes.push_back(std::stoi((*r)[1], nullptr, 16));
    }
    EXPECT_EQ(inBlock, std::stoi((*b)[1]));
    EXPECT_LE(inBlock, 100);
  }
  std::vector<int> expectedFirstBytes;
  for (int high = 0; high < 256; ++high)
    if (high < 0xD8 || high > 0xDF) expectedFirstBytes.push_back(high);
  EXPECT_EQ(firstBytes, expectedFirstBytes);

  const std::string program = Decoded(parts[3]);
  std::smatch length1;
  ASSERT_TRUE(std::regex_search(parts[3].dictionary, length1, std::regex("/Length1 ([0-9]+)")));
  EXPECT_EQ(std::stoul(length1[1]), program.size());
  WriteBytes(dir.File("text.ttf"), Bytes(program.begin(), program.end()));
  const Command read = Shell(
      python +
      " -c 'import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "print(\"tables\", \",\".join(sorted(t for t in f.keys() if t != \"GlyphOrder\")))\n"
      "print(\"glyphs\", f[\"maxp\"].numGlyphs)\n"
      "print(\"contours\", f[\"glyf\"][f.getGlyphOrder()[1]].numberOfContours)\n"
      "print(\"advance\", f[\"hmtx\"][f.getGlyphOrder()[1]][0] * 1000 // f[\"head\"].unitsPerEm)\n"
      "print(\"fsType\", f[\"OS/2\"].fsType)\n"
      "print(\"name\", f[\"name\"].getDebugName(6))\n"
      "h = f[\"head\"]\n"
      "print(\"box\", h.xMin, h.yMin, h.xMax, h.yMax)\n"
      "print(\"ascent\", f[\"hhea\"].ascent, \"descent\", f[\"hhea\"].descent)' " +
      Quoted(dir.File("text.ttf")));
  ASSERT_EQ(read.status, 0) << read.out;
  EXPECT_NE(read.out.find("tables OS/2,cmap,glyf,head,hhea,hmtx,loca,maxp,name,post\n"),
            std::string::npos)
      << read.out;
  EXPECT_NE(read.out.find("glyphs 2\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("contours 0\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("fsType 0\n"), std::string::npos) << read.out;
  std::smatch advance;
  ASSERT_TRUE(std::regex_search(read.out, advance, std::regex("advance ([0-9]+)")));
  EXPECT_NE(parts[1].dictionary.find("/DW " + std::string(advance[1]) + " "), std::string::npos)
      << parts[1].dictionary;
  std::smatch name;
  ASSERT_TRUE(std::regex_search(read.out, name, std::regex("name ([A-Za-z]+)")));
  EXPECT_NE(parts[0].dictionary.find("/BaseFont /" + std::string(name[1]) + " "),
            std::string::npos);
  EXPECT_NE(parts[2].dictionary.find("/FontName /" + std::string(name[1]) + " "),
            std::string::npos);

  std::smatch box;
  ASSERT_TRUE(
      std::regex_search(read.out, box, std::regex("box ([-0-9]+) ([-0-9]+) ([-0-9]+) ([-0-9]+)")));
  EXPECT_NE(
      parts[2].dictionary.find("/FontBBox [" + std::string(box[1]) + " " + std::string(box[2]) +
                               " " + std::string(box[3]) + " " + std::string(box[4]) + "]"),
      std::string::npos)
      << parts[2].dictionary << read.out;
  std::smatch metrics;
  ASSERT_TRUE(
      std::regex_search(read.out, metrics, std::regex("ascent ([-0-9]+) descent ([-0-9]+)")));
  EXPECT_NE(parts[2].dictionary.find("/Ascent " + std::string(metrics[1]) + " /Descent " +
                                     std::string(metrics[2]) + " "),
            std::string::npos)
      << parts[2].dictionary << read.out;

  // The build script makes this program, and the same bytes a second later.
  const std::string script = FAXPAGE_TEXT_FONT_SCRIPT;
  const std::string first = dir.File("first.h");
  const std::string second = dir.File("second.h");
  ASSERT_EQ(Shell(python + " " + Quoted(script) + " " + Quoted(first)).status, 0);
  ASSERT_EQ(Shell("sleep 1.1").status, 0);
  ASSERT_EQ(Shell(python + " " + Quoted(script) + " " + Quoted(second)).status, 0);
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  std::string bytes;
  for (unsigned char c : program) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", c);
    bytes += hex;
  }
  std::string header = ReadFile(first);
  header.erase(
      std::remove_if(header.begin(), header.end(), [](char c) { return c == ' ' || c == '\n'; }),
      header.end());
  EXPECT_NE(header.find("{" + bytes + "}"), std::string::npos);
}

}  // namespace
}  // namespace faxtest
