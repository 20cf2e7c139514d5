#include "contact_sheet.h"

#include <algorithm>
#include <cstdint>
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

void PutPixel(io::GrayImage& image, int x, int y, std::uint8_t value) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.Row(y)[x] = value;
}

// Draws number with its top centre at (centreX, top).
void DrawNumber(io::GrayImage& sheet, int number, int centreX, int top) {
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

io::GrayImage ReducePage(const io::BitView& page) {
  return ReducePage(page, pixel_counts::ChosenRowCounter());
}

io::GrayImage ReducePage(const io::BitView& page, pixel_counts::RowCounter countRow) {
  // The page's height in units of its horizontal pixels: what it measures on paper.
  const int xDpi = page.resolution.x > 0 ? page.resolution.x : 204;
  const int yDpi = page.resolution.y > 0 ? page.resolution.y : xDpi;
  const double trueHeight = static_cast<double>(page.height) * xDpi / yDpi;
  const double scale = std::min({1.0, kCellWidth / static_cast<double>(std::max(page.width, 1)),
                                 kCellHeight / std::max(trueHeight, 1.0)});

  io::GrayImage picture;
  picture.width = std::clamp(static_cast<int>(page.width * scale + 0.5), 1, kCellWidth);
  picture.height = std::clamp(static_cast<int>(trueHeight * scale + 0.5), 1, kCellHeight);
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 255);
  if (page.width == 0 || page.height == 0) return picture;

  // The page columns and rows each picture pixel stands for: [start[i], start[i + 1]). Rows
  // may be empty where a standard page is drawn taller than its rows: then the row is repeated.
  const auto bounds = [](int pageSize, int pictureSize) {
    std::vector<int> start(static_cast<std::size_t>(pictureSize) + 1);
    for (int i = 0; i <= pictureSize; ++i) {
      start[i] = static_cast<int>(static_cast<std::int64_t>(pageSize) * i / pictureSize);
    }
    return start;
  };
  const std::vector<int> columns = bounds(page.width, picture.width);
  const std::vector<int> rows = bounds(page.height, picture.height);

  // The picture column of every page column. A picture is never wider than its page, so every
  // picture column stands for one page column at least.
  std::vector<int> columnOf(static_cast<std::size_t>(page.width));
  for (int px = 0; px < picture.width; ++px) {
    std::fill(columnOf.begin() + columns[px], columnOf.begin() + columns[px + 1], px);
  }
  const pixel_counts::RowColumns layout = pixel_counts::RowColumnsOf(columnOf, page.width);

  std::vector<std::int64_t> black(static_cast<std::size_t>(picture.width) + 1);
  for (int py = 0; py < picture.height; ++py) {
    std::fill(black.begin(), black.end(), 0);
    const int top = rows[py];
    const int bottom = std::max(rows[py + 1], top + 1);
    for (int y = top; y < bottom; ++y) {
      countRow(layout, page.Row(std::min(y, page.height - 1)), black.data());
    }
    for (int px = 0; px < picture.width; ++px) {
      const std::int64_t area =
          static_cast<std::int64_t>(columns[px + 1] - columns[px]) * (bottom - top);
      picture.Row(py)[px] = static_cast<std::uint8_t>(255 - black[px] * 255 / area);
    }
  }
  return picture;
}

// A cell: the framed picture, then the number under it.
constexpr int kCellOuterWidth = kCellWidth + 2;
constexpr int kCellOuterHeight = kCellHeight + 2;

SheetLayout LayOutSheet(int count) {
  SheetLayout layout;
  layout.columns = std::max(1, std::min(kColumns, count));
  layout.bands = std::max(1, (count + layout.columns - 1) / layout.columns);
  layout.width = kMargin + layout.columns * (kCellOuterWidth + kMargin);
  // A band starts with the margin above its cells, so that the sheet ends with one below.
  layout.bandHeight = kMargin + kCellOuterHeight + kLabelHeight;
  layout.height = layout.bands * layout.bandHeight + kMargin;
  return layout;
}

std::vector<std::uint8_t> BackgroundRow(const SheetLayout& layout) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(layout.width), kBackground);
}

io::GrayImage DrawSheetBand(const SheetLayout& layout, const std::vector<io::GrayImage>& pictures,
                            const std::vector<int>& numbers) {
  io::GrayImage band;
  band.width = layout.width;
  band.height = layout.bandHeight;
  band.pixels.assign(static_cast<std::size_t>(band.width) * band.height, kBackground);

  const int count = std::min(static_cast<int>(pictures.size()), layout.columns);
  for (int i = 0; i < count; ++i) {
    const io::GrayImage& picture = pictures[i];
    const int cellLeft = kMargin + i * (kCellOuterWidth + kMargin);
    const int cellTop = kMargin;
    const int left = cellLeft + (kCellOuterWidth - picture.width - 2) / 2;
    const int top = cellTop + (kCellOuterHeight - picture.height - 2) / 2;
    // A one-pixel black frame, then the page.
    for (int y = 0; y < picture.height + 2; ++y) {
      for (int x = 0; x < picture.width + 2; ++x) {
        const bool frame = y == 0 || x == 0 || y == picture.height + 1 || x == picture.width + 1;
        PutPixel(band, left + x, top + y, frame ? kInk : picture.Row(y - 1)[x - 1]);
      }
    }
    DrawNumber(band, numbers[i], cellLeft + kCellOuterWidth / 2, cellTop + kCellOuterHeight + 4);
  }
  return band;
}

}  // namespace faxpage
