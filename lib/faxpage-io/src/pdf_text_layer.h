// The invisible text layer of a PDF page: the words read on a fax page drawn over its image in
// a font without visible glyphs, so that text extraction, search and copy find each word where
// it stands on the image, line by line in reading order, while the page looks as the fax does.
// Every character is shown as its Unicode code point in two bytes (Identity-H), drawn with the
// font's one empty glyph, and mapped back to itself by the font's ToUnicode CMap.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "faxpage-io/ocr.h"

namespace faxpage::io {

// Where a page's pixels go on its PDF page: widthPixels x heightPixels drawn over
// widthPoints x heightPoints, origin at the bottom left (the page's /MediaBox [0 0 w h]).
struct PdfPageFrame {
  int widthPixels;
  int heightPixels;
  double widthPoints;
  double heightPoints;
};

// The name a page's /Font resource dictionary gives the glyph-less font.
inline constexpr char kTextFontName[] = "/FaxText";

// Content-stream operators that draw text's words invisibly (3 Tr) over the frame, each word's
// glyphs spread over its box (font size from the box height, horizontal scaling Tz to its width),
// words in reading order with a space after each, one BT..ET per line, wrapped in q..Q, upright
// in the direction a viewer shows the page at text.rotate (0/90/180/270: the words' boxes are in
// the unturned page's pixels, the text runs upright once the page is turned). "" for no words.
// Words' text is UTF-8; shown as 2-byte codes = Unicode code points (Identity-H), characters
// beyond U+FFFF or invalid UTF-8 as U+FFFD. The same input always gives the same bytes.
// A word without text, or whose box has no area within the frame, is left out; a box reaching
// past the frame is cut to it. Throws std::invalid_argument for a frame without pixels or
// points, or a rotation that is not a multiple of 90 degrees (others are taken modulo 360).
// With shown, the first bytes of the codes the operators show are added to it.
std::string InvisibleTextOperators(const PageText& text, const PdfPageFrame& frame,
                                   std::bitset<256>* shown = nullptr);

// One object of the font: its dictionary in PDF syntax, in which "@N@" (N the 0-based index in
// TextFontParts()) stands for an indirect reference to part N; with a stream when the object is
// one (its /Filter, if any, in the dictionary; never /Length, which the writer adds).
struct PdfFontPart {
  std::string dictionary;
  std::optional<std::string> stream;
};

// The glyph-less font's objects, the same bytes every time: [0] the /Type0 font (Identity-H,
// /ToUnicode), [1] the /CIDFontType2 descendant (CIDSystemInfo Adobe/Identity/0, /DW equal to
// the glyph's advance in the font program), [2] the /FontDescriptor (not a subset name, so no
// CIDSet), [3] the /FontFile2 stream, [4] the ToUnicode CMap stream (identity over 0000-FFFF
// but for the surrogate codes D800-DFFF, which are no characters and are never shown), [5] the
// descendant's /CIDToGIDMap, a stream mapping every CID to glyph 1. The streams are
// Flate-compressed.
const std::vector<PdfFontPart>& TextFontParts();
// The same parts for a document whose text layers show codes of the first bytes in shown only:
// the ToUnicode CMap maps just those blocks of 256 codes, a few dozen bytes where the whole
// map takes over a kilobyte and a half.
std::vector<PdfFontPart> TextFontParts(const std::bitset<256>& shown);

}  // namespace faxpage::io
