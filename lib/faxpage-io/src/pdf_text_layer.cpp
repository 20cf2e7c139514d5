// The invisible text layer and its glyph-less font (pdf_text_layer.h).
#include "pdf_text_layer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "deflated.h"
#include "text_font_program.h"

namespace faxpage::io {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The font descriptor's metrics are the font program's own numbers, which PDF reads as
// thousandths of an em.
static_assert(kTextFontUnitsPerEm == 1000, "the text font's metrics are in thousandths of an em");

// The code points of UTF-8 text, each shown as one 2-byte code: a character beyond U+FFFF, which
// no 2-byte code holds, and every ill-formed sequence (a stray or missing continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF) as U+FFFD, one for each maximal ill-formed
// part, as decoders are asked to.
std::vector<char16_t> ShownCodes(std::string_view utf8) {
  std::vector<char16_t> codes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      codes.push_back(lead);
      ++i;
      continue;
    }
    int more = 0;
    char32_t value = 0;
    // The range the first continuation byte must be in, which rules out overlong forms,
    // surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      codes.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    bool whole = true;
    for (int k = 0; k < more; ++k, ++next) {
      if (next >= utf8.size()) {
        whole = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(utf8[next]);
      if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF)) {
        whole = false;
        break;
      }
      value = (value << 6) | (byte & 0x3F);
    }
    codes.push_back(whole && value <= 0xFFFF ? static_cast<char16_t>(value) : kReplacement);
    i = next;
  }
  return codes;
}

// A number as content streams take it: fixed point, at most three decimals, no trailing zeros,
// never "-0"; the same characters whatever the locale.
void AppendNumber(std::string& out, double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0) rounded = 0;  // -0 becomes 0
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                    std::chars_format::fixed, decimals);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  if (text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  out.append(text);
}

// A length in points, to a hundredth: far finer than a fax pixel (a third of a point at 204
// dpi), and the precision that keeps the layer small.
constexpr int kPointDecimals = 2;
// Horizontal scaling in percent, to a tenth: a word 600 points long ends within a third of a
// point of its box.
constexpr int kScalingDecimals = 1;

// value in hundredths of a point, rounded: positions are kept so, so that the moves from one
// word to the next add up to the very place each word was given.
long long Hundredths(double value) {
  return std::llround(value * 100.0);
}

// hundredths as the PDF number it is.
void AppendHundredths(std::string& out, long long hundredths) {
  if (hundredths < 0) {
    out += '-';
    hundredths = -hundredths;
  }
  out += std::to_string(hundredths / 100);
  const long long rest = hundredths % 100;
  if (rest != 0) {
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
  }
}

// A 2-byte code as the four hex digits a content stream's hex string holds it in.
void AppendHexCode(std::string& out, char16_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(code >> shift) & 0xF]);
}

// A word's box in the page's points, origin at the bottom left: [x0, x1] x [y0, y1].
struct PointBox {
  double x0, y0, x1, y1;
};

// The word's box cut to the frame, in points; nothing when no area is left.
std::optional<PointBox> BoxOnPage(const OcrWord& word, const PdfPageFrame& frame) {
  const long long left = std::max<long long>(word.left, 0);
  const long long top = std::max<long long>(word.top, 0);
  const long long right =
      std::min<long long>(static_cast<long long>(word.left) + word.width, frame.widthPixels);
  const long long bottom =
      std::min<long long>(static_cast<long long>(word.top) + word.height, frame.heightPixels);
  if (right <= left || bottom <= top) return std::nullopt;
  const double xScale = frame.widthPoints / frame.widthPixels;
  const double yScale = frame.heightPoints / frame.heightPixels;
  return PointBox{
      static_cast<double>(left) * xScale, frame.heightPoints - static_cast<double>(bottom) * yScale,
      static_cast<double>(right) * xScale, frame.heightPoints - static_cast<double>(top) * yScale};
}

// How text lies on the unturned page for it to run upright once the page is turned clockwise
// by a viewer: the text matrix's direction and up vectors (the turn undone), and which of the
// box's sides the text runs along.
struct TextDirection {
  int a, b, c, d;   // the text matrix's rotation part: direction (a, b), up (c, d)
  bool alongWidth;  // the text runs along the box's width (0 and 180) or its height
};

TextDirection DirectionFor(int rotate) {
  switch (rotate) {
    case 0:
      return {1, 0, 0, 1, true};
    case 90:
      return {0, 1, -1, 0, false};
    case 180:
      return {-1, 0, 0, -1, true};
    default:  // 270
      return {0, -1, 1, 0, false};
  }
}

// rotate taken modulo 360, as /Rotate is; refused unless it is a quarter turn.
int NormalRotation(int rotate) {
  const int turn = ((rotate % 360) + 360) % 360;
  if (turn % 90 != 0)
    throw std::invalid_argument("a page's text can only be turned by multiples of 90 degrees");
  return turn;
}

// What the operators so far have set, so that a word repeats only what differs from the one
// before: font size and scaling stand until changed (they are text state, which BT does not
// reset), and within a line each word moves from where the one before began.
struct TextState {
  std::string size;        // the last Tf's size, as written; empty before the first
  std::string scaling;     // the last Tz's scaling, as written
  bool placed = false;     // a Tm of this line has been written
  long long x = 0, y = 0;  // where the last word began (the line matrix), in hundredths
};

// The operators that show one word over box, with a space after it: its size and scaling, the
// move that puts its baseline's start at the box's corner where the text, as it stands, begins
// (bottom left as it reads), then its codes.
void AppendWord(std::string& out, const std::vector<char16_t>& codes, const PointBox& box,
                int rotate, TextState& state) {
  const TextDirection direction = DirectionFor(rotate);
  const double width = box.x1 - box.x0;
  const double height = box.y1 - box.y0;
  const double length = direction.alongWidth ? width : height;
  const double size = direction.alongWidth ? height : width;
  // The glyph's box runs from the descent below the baseline to the ascent above it, one em in
  // all, so that the word's glyphs cover its box across; the baseline lies the descent in from
  // the box's bottom side (as the text stands).
  const double descent = -static_cast<double>(kTextFontDescent) / kTextFontUnitsPerEm * size;
  double x = 0;
  double y = 0;
  switch (rotate) {
    case 0:
      x = box.x0;
      y = box.y0 + descent;
      break;
    case 90:
      x = box.x1 - descent;
      y = box.y0;
      break;
    case 180:
      x = box.x1;
      y = box.y1 - descent;
      break;
    default:  // 270
      x = box.x0 + descent;
      y = box.y1;
      break;
  }
  const double advance = static_cast<double>(kTextFontAdvance) / kTextFontUnitsPerEm * size;
  const double scaling = 100.0 * length / (advance * static_cast<double>(codes.size()));
  std::string sizeText;
  AppendNumber(sizeText, size, kPointDecimals);
  if (sizeText != state.size) {
    out += kTextFontName;
    out += ' ';
    out += sizeText;
    out += " Tf\n";
    state.size = std::move(sizeText);
  }
  std::string scalingText;
  AppendNumber(scalingText, scaling, kScalingDecimals);
  if (scalingText != state.scaling) {
    out += scalingText;
    out += " Tz\n";
    state.scaling = std::move(scalingText);
  }
  const long long px = Hundredths(x);
  const long long py = Hundredths(y);
  if (!state.placed) {
    for (int part : {direction.a, direction.b, direction.c, direction.d}) {
      out += std::to_string(part);
      out += ' ';
    }
    AppendHundredths(out, px);
    out += ' ';
    AppendHundredths(out, py);
    out += " Tm\n<";
    state.placed = true;
  } else {
    // Td moves in text space, whose axes are the page's turned by the text matrix: the move on
    // the page taken back through that turn (its inverse is its transpose).
    const long long dx = px - state.x;
    const long long dy = py - state.y;
    AppendHundredths(out, direction.a * dx + direction.b * dy);
    out += ' ';
    AppendHundredths(out, direction.c * dx + direction.d * dy);
    out += " Td\n<";
  }
  state.x = px;
  state.y = py;
  for (char16_t code : codes) AppendHexCode(out, code);
  AppendHexCode(out, u' ');
  out += "> Tj\n";
}

// The CMap that maps each code shown to the character it is: every 2-byte code whose first byte
// is in shown to itself, in
// ranges of one first byte (a range may vary in its last byte only), without the surrogates.
std::string ToUnicodeCMap(const std::bitset<256>& shown) {
  std::string ranges;
  int count = 0;
  std::string blocks;
  auto flush = [&] {
    if (count == 0) return;
    blocks += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
    ranges.clear();
    count = 0;
  };
  for (int high = 0; high < 0x100; ++high) {
    if ((high >= 0xD8 && high <= 0xDF) || !shown.test(static_cast<std::size_t>(high))) continue;
    std::string first;
    AppendHexCode(first, static_cast<char16_t>(high << 8));
    std::string last;
    AppendHexCode(last, static_cast<char16_t>((high << 8) | 0xFF));
    ranges += "<" + first + "> <" + last + "> <" + first + ">\n";
    if (++count == 100) flush();  // a block holds at most 100 ranges
  }
  flush();
  return "/CIDInit /ProcSet findresource begin\n"
         "12 dict begin\n"
         "begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n"
         "/CMapType 2 def\n"
         "1 begincodespacerange\n"
         "<0000> <FFFF>\n"
         "endcodespacerange\n" +
         blocks +
         "endcmap\n"
         "CMapName currentdict /CMapResource defineresource pop\n"
         "end\n"
         "end\n";
}

// Every CID, 0 to 65535, to glyph 1: two bytes, big-endian, for each.
std::string CidToGlyphMap() {
  std::string map;
  map.reserve(2 * 0x10000);
  for (int cid = 0; cid < 0x10000; ++cid) map += std::string_view("\0\1", 2);
  return map;
}

// text compressed with Flate.
std::string Compressed(const std::string& text) {
  return Deflated(text.data(), text.size());
}

// The parts TextFontParts() gives, made once.
std::vector<PdfFontPart> MakeTextFontParts(const std::bitset<256>& shown) {
  const std::string name = std::string("/") + kTextFontPostScriptName;
  const std::string program(reinterpret_cast<const char*>(kTextFontProgram),
                            sizeof kTextFontProgram);
  std::vector<PdfFontPart> parts;
  // [0] The font a page's resources name.
  parts.push_back({"<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                       " /Encoding /Identity-H /DescendantFonts [@1@] /ToUnicode @4@ >>",
                   std::nullopt});
  // [1] The TrueType font with CIDs: every glyph as wide as the font program's one advance.
  parts.push_back({"<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                       ">> /FontDescriptor @2@ /DW " +
                       std::to_string(kTextFontAdvance) + " /CIDToGIDMap @5@ >>",
                   std::nullopt});
  // [2] Its metrics, as the font program has them.
  std::string box;
  for (int edge : kTextFontBox) box += (box.empty() ? "" : " ") + std::to_string(edge);
  parts.push_back({"<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontBBox [" + box +
                       "] /ItalicAngle 0 /Ascent " + std::to_string(kTextFontAscent) +
                       " /Descent " + std::to_string(kTextFontDescent) + " /CapHeight " +
                       std::to_string(kTextFontCapHeight) + " /StemV 80 /FontFile2 @3@ >>",
                   std::nullopt});
  // [3] The font program.
  parts.push_back({"<< /Length1 " + std::to_string(program.size()) + " /Filter /FlateDecode >>",
                   Deflated(program.data(), program.size())});
  // [4] The codes back to characters.
  parts.push_back({"<< /Filter /FlateDecode >>", Compressed(ToUnicodeCMap(shown))});
  // [5] The codes to the one glyph.
  parts.push_back({"<< /Filter /FlateDecode >>", Compressed(CidToGlyphMap())});
  return parts;
}

}  // namespace

// How far apart, in ems of a word's size, its end stays from the start of the next word on its
// line. Text extraction parts two words by the gap between their glyphs (poppler by a tenth of
// the font size): words whose boxes all but touch ("of April.") would otherwise read as one.
constexpr double kWordGap = 0.2;

// Ends box, as the text runs at rotate, that gap short of where next begins, when the boxes
// all but touch; a box that already ends short of that, or a next word that begins before box
// is half over (boxes out of order, overlapping), is left as it is.
void KeepApart(PointBox& box, const PointBox& next, int rotate) {
  const bool alongWidth = rotate == 0 || rotate == 180;
  const double length = alongWidth ? box.x1 - box.x0 : box.y1 - box.y0;
  const double size = alongWidth ? box.y1 - box.y0 : box.x1 - box.x0;
  double room = 0;  // from where box begins to where next does, as the text runs
  switch (rotate) {
    case 0:
      room = next.x0 - box.x0;
      break;
    case 90:
      room = next.y0 - box.y0;
      break;
    case 180:
      room = box.x1 - next.x1;
      break;
    default:  // 270
      room = box.y1 - next.y1;
      break;
  }
  const double kept = room - kWordGap * size;
  if (kept >= length || kept < length / 2) return;
  switch (rotate) {
    case 0:
      box.x1 = box.x0 + kept;
      break;
    case 90:
      box.y1 = box.y0 + kept;
      break;
    case 180:
      box.x0 = box.x1 - kept;
      break;
    default:  // 270
      box.y0 = box.y1 - kept;
      break;
  }
}

std::string InvisibleTextOperators(const PageText& text, const PdfPageFrame& frame,
                                   std::bitset<256>* shown) {
  if (frame.widthPixels <= 0 || frame.heightPixels <= 0 || !std::isfinite(frame.widthPoints) ||
      !std::isfinite(frame.heightPoints) || frame.widthPoints <= 0 || frame.heightPoints <= 0)
    throw std::invalid_argument("a text layer needs a page with pixels and a size in points");
  const int rotate = NormalRotation(text.rotate);
  std::string out;
  bool inLine = false;
  int line = 0;
  TextState state;
  // The words that are shown, with their codes and boxes.
  struct Shown {
    const OcrWord* word;
    std::vector<char16_t> codes;
    PointBox box;
  };
  std::vector<Shown> words;
  for (const OcrWord& word : text.words) {
    std::vector<char16_t> codes = ShownCodes(word.text);
    const std::optional<PointBox> box = BoxOnPage(word, frame);
    if (!codes.empty() && box) words.push_back({&word, std::move(codes), *box});
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const OcrWord& word = *words[i].word;
    const std::vector<char16_t>& codes = words[i].codes;
    PointBox box = words[i].box;
    if (i + 1 < words.size() && words[i + 1].word->line == word.line)
      KeepApart(box, words[i + 1].box, rotate);
    if (out.empty()) out += "q\n3 Tr\n";
    if (inLine && word.line != line) {
      out += "ET\n";
      inLine = false;
    }
    if (!inLine) {
      out += "BT\n";
      state.placed = false;
      inLine = true;
      line = word.line;
    }
    AppendWord(out, codes, box, rotate, state);
    if (shown != nullptr) {
      for (const char16_t code : codes) shown->set(static_cast<std::size_t>(code >> 8));
      shown->set(0);  // the space after each word
    }
  }
  if (inLine) out += "ET\n";
  if (!out.empty()) out += "Q\n";
  return out;
}

const std::vector<PdfFontPart>& TextFontParts() {
  static const std::vector<PdfFontPart> parts = MakeTextFontParts(std::bitset<256>().set());
  return parts;
}

std::vector<PdfFontPart> TextFontParts(const std::bitset<256>& shown) {
  return MakeTextFontParts(shown);
}

}  // namespace faxpage::io
