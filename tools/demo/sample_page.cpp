// faxpage-sample-page OUT.pbm: draws the demo's sample page, a typed fax letter at fax size
// (1728 x 2200 pixels), so that the demo needs no image shipped with the project.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "faxpage-io/image.h"
#include "faxpage-io/netpbm.h"

namespace {

constexpr int kWidth = 1728;
constexpr int kHeight = 2200;

// A 5 x 7 font: each glyph's rows, the five low bits left to right.
struct Glyph {
  char c;
  // Bit 4 is the leftmost column: 0x0E is 01110, so the top row of 'A' sets the three middle
  // pixels.
  unsigned char rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
};

// Returns null for a character without a glyph, such as a space or a lower-case letter; Text then
// draws nothing but still moves on by one character.
const Glyph* Find(char c) {
  for (const Glyph& glyph : kFont) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

// Sets bits and never clears them, so overlapping shapes merge. The right and bottom edges are
// clipped, but left and top must not be negative. The highest bit of a byte is its leftmost pixel:
// x = 10 falls in byte 1 with mask 0x80 >> 2 = 0x20.
void Fill(faxpage::io::BitImage& page, int left, int top, int width, int height) {
  for (int y = top; y < top + height && y < page.height; ++y) {
    for (int x = left; x < left + width && x < page.width; ++x) {
      page.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
}

// Draws text with its top left corner at (left, top), each font pixel scale x scale.
void Text(faxpage::io::BitImage& page, int left, int top, int scale, const std::string& text) {
  for (const char c : text) {
    if (const Glyph* glyph = Find(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          if ((glyph->rows[row] >> (4 - column)) & 1) {
            Fill(page, left + column * scale, top + row * scale, scale, scale);
          }
        }
      }
    }
    // Five glyph columns and one blank one: at scale 4 a character takes 24 pixels, so a body line
    // of 60 characters starting at 120 ends by 1560. Longer text is not wrapped.
    left += 6 * scale;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: faxpage-sample-page OUT.pbm\n");
    return 2;
  }
  faxpage::io::BitImage page = faxpage::io::BitImage::White(kWidth, kHeight);

  // Letterhead: a black band with the title cut out of it, and a rule below.
  Fill(page, 100, 100, kWidth - 200, 150);
  // Fill can only add black, so the title is drawn on a blank page of the same size, whose rows
  // match byte for byte, and its set bits are then cleared from the band.
  faxpage::io::BitImage title = faxpage::io::BitImage::White(kWidth, kHeight);
  Text(title, 140, 125, 14, "FAX MESSAGE");
  for (std::size_t i = 0; i < page.rows.size(); ++i) page.rows[i] &= ~title.rows[i];
  Fill(page, 100, 290, kWidth - 200, 6);

  // Labels are padded to nine characters; with every character equally wide, the values line up at
  // 120 + 9 * 30 = 390.
  const char* header[] = {"TO:      THE READER OF THIS DEMO", "FROM:    FAXPAGE",
                          "DATE:    22.12.2026", "PAGES:   2, GROUP 3 AND GROUP 4"};
  int y = 340;
  for (const char* line : header) {
    Text(page, 120, y, 5, line);
    y += 60;
  }
  Fill(page, 100, y + 10, kWidth - 200, 3);
  y += 60;

  const char* body[] = {
      "THIS PAGE WAS DRAWN BY THE PROJECT ITSELF, SO THAT THE DEMO",
      "NEEDS NO IMAGE FILES. IT IS 1728 PIXELS WIDE, THE WIDTH OF A",
      "STANDARD FAX PAGE, AND IS STORED TWICE IN THE SAMPLE FILE:",
      "ONCE CODED AS CCITT GROUP 3 AT 98 ROWS PER INCH, AND ONCE AS",
      "CCITT GROUP 4 AT 196 ROWS PER INCH.",
      "",
      "EACH PAGE OF A FAX PAGE FILE IS A 128 BYTE HEADER, THE CODED",
      "IMAGE AND A SMALL THUMBNAIL, ONE PAGE AFTER THE OTHER.",
  };
  // The empty string draws nothing but still advances y, which makes the paragraph gap.
  for (const char* line : body) {
    Text(page, 120, y, 4, line);
    y += 44;
  }

  // A table: a grid with numbers in its cells.
  y += 40;
  const int cellWidth = 300;
  const int cellHeight = 60;
  // Five rows need six rules. The extra 3 pixels of length cover the thickness of the last
  // vertical rule, so the bottom right corner is filled.
  for (int row = 0; row <= 5; ++row) Fill(page, 120, y + row * cellHeight, 5 * cellWidth + 3, 3);
  for (int column = 0; column <= 5; ++column)
    Fill(page, 120 + column * cellWidth, y, 3, 5 * cellHeight);
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) {
      // Row 1, column 2 shows 2000 + 74 = 2074. The 28 pixel high digits start 18 below the cell's
      // top and end at 46 of 60.
      Text(page, 140 + column * cellWidth, y + row * cellHeight + 18, 4,
           std::to_string((row + 1) * 1000 + column * 37));
    }
  }
  y += 5 * cellHeight + 80;

  // A signature: a scribbled line of arcs.
  for (int x = 0; x < 600; ++x) {
    // dy stays within 40 pixels either way and changes by at most 3 between neighbouring x, so the
    // 4 x 4 dabs join into an unbroken line.
    const int dy = static_cast<int>(40.0 * std::sin(x / 23.0) * std::cos(x / 71.0));
    Fill(page, 1000 + x, y + 60 + dy, 4, 4);
  }
  Text(page, 1000, y + 140, 4, "FAXPAGE");

  // A border around the whole page.
  Fill(page, 40, 40, kWidth - 80, 4);
  // 44 is the 40 pixel margin plus the line's own thickness of 4, which matches the top and left
  // sides.
  Fill(page, 40, kHeight - 44, kWidth - 80, 4);
  Fill(page, 40, 40, 4, kHeight - 80);
  Fill(page, kWidth - 44, 40, 4, kHeight - 80);

  std::string error;
  // A failed write exits with 1, apart from the 2 of a usage mistake.
  if (!faxpage::io::WritePbm(argv[1], page.View(), &error)) {
    std::fprintf(stderr, "faxpage-sample-page: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
