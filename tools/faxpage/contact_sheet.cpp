#include "contact_sheet.h"

#include <algorithm>
#include <bit>
#include <string>

namespace faxpage {
namespace {

constexpr int kColumns = 6;
constexpr int kMargin = 12;
constexpr int kLabelHeight = 14;
constexpr std::uint8_t kBackground = 200;
constexpr std::uint8_t kInk = 0;

// Digits 0-9 of a 5 x 7 pixel font, one byte per row, the five low bits left to right.
constexpr std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr int kDigitWidth = 5;
constexpr int kDigitHeight = 7;
constexpr int kDigitAdvance = 6;

void PutPixel(imageio::GrayImage& image, int x, int y, std::uint8_t value) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.Row(y)[x] = value;
}

// Draws number with its top centre at (centreX, top).
void DrawNumber(imageio::GrayImage& sheet, int number, int centreX, int top) {
  const std::string digits = std::to_string(number);
  const int width = static_cast<int>(digits.size()) * kDigitAdvance - 1;
  int left = centreX - width / 2;
  for (const char digit : digits) {
    const std::uint8_t* glyph = kDigits[digit - '0'];
    for (int row = 0; row < kDigitHeight; ++row) {
      for (int column = 0; column < kDigitWidth; ++column) {
        if ((glyph[row] >> (kDigitWidth - 1 - column)) & 1) {
          PutPixel(sheet, left + column, top + row, kInk);
        }
      }
    }
    left += kDigitAdvance;
  }
}

}  // namespace

imageio::GrayImage ReducePage(const imageio::BitView& page) {
  imageio::GrayImage thumb;
  thumb.width = (page.width + kThumbnailScale - 1) / kThumbnailScale;
  thumb.height = (page.height + kThumbnailScale - 1) / kThumbnailScale;
  thumb.pixels.assign(static_cast<std::size_t>(thumb.width) * thumb.height, 255);
  std::vector<int> black(thumb.width);
  for (int ty = 0; ty < thumb.height; ++ty) {
    std::fill(black.begin(), black.end(), 0);
    const int top = ty * kThumbnailScale;
    const int rows = std::min(kThumbnailScale, page.height - top);
    static_assert(kThumbnailScale == 16);
    // A 16-pixel block is two whole bytes of a row, so whole bytes are counted; bits past the
    // last pixel are masked off.
    const int bytes = (page.width + 7) / 8;
    const auto lastMask =
        static_cast<std::uint8_t>(page.width % 8 == 0 ? 0xFF : 0xFF << (8 - page.width % 8));
    for (int y = top; y < top + rows; ++y) {
      const std::uint8_t* row = page.Row(y);
      for (int b = 0; b < bytes; ++b) {
        const std::uint8_t value = b == bytes - 1 ? row[b] & lastMask : row[b];
        black[b / 2] += std::popcount(value);
      }
    }
    for (int tx = 0; tx < thumb.width; ++tx) {
      const int columns = std::min(kThumbnailScale, page.width - tx * kThumbnailScale);
      const int area = columns * rows;
      thumb.Row(ty)[tx] = static_cast<std::uint8_t>(255 - black[tx] * 255 / area);
    }
  }
  return thumb;
}

imageio::GrayImage BuildContactSheet(const std::vector<imageio::GrayImage>& thumbnails,
                                     const std::vector<int>& numbers) {
  int cellWidth = kDigitAdvance * 5;
  int cellHeight = 1;
  for (const imageio::GrayImage& thumb : thumbnails) {
    cellWidth = std::max(cellWidth, thumb.width + 2);
    cellHeight = std::max(cellHeight, thumb.height + 2);
  }
  const int count = static_cast<int>(thumbnails.size());
  const int columns = std::max(1, std::min(kColumns, count));
  const int rows = std::max(1, (count + columns - 1) / columns);

  imageio::GrayImage sheet;
  sheet.width = kMargin + columns * (cellWidth + kMargin);
  sheet.height = kMargin + rows * (cellHeight + kLabelHeight + kMargin);
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kBackground);

  for (int i = 0; i < count; ++i) {
    const imageio::GrayImage& thumb = thumbnails[i];
    const int cellLeft = kMargin + (i % columns) * (cellWidth + kMargin);
    const int cellTop = kMargin + (i / columns) * (cellHeight + kLabelHeight + kMargin);
    const int left = cellLeft + (cellWidth - thumb.width - 2) / 2;
    // A one-pixel black frame, then the page.
    for (int y = 0; y < thumb.height + 2; ++y) {
      for (int x = 0; x < thumb.width + 2; ++x) {
        const bool frame = y == 0 || x == 0 || y == thumb.height + 1 || x == thumb.width + 1;
        PutPixel(sheet, left + x, cellTop + y, frame ? kInk : thumb.Row(y - 1)[x - 1]);
      }
    }
    DrawNumber(sheet, numbers[i], cellLeft + cellWidth / 2, cellTop + cellHeight + 4);
  }
  return sheet;
}

}  // namespace faxpage
