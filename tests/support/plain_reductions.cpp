// The thumbnail reductions as first written, pixel counts a byte at a time through a table (the
// page thumbnail) or one by one (the contact sheet), with no shortcut but the white bytes: what
// the faster ones are compared with and measured against.
#include "support/plain_reductions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "contact_sheet.h"

namespace faxtest {
namespace {

constexpr std::array<std::uint8_t, 256> kCountTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value)
    table[value] = static_cast<std::uint8_t>(std::popcount(value));
  return table;
}();

constexpr std::int32_t kBandRows = 16;       // image rows per thumbnail row
constexpr std::int32_t kMarkThreshold = 16;  // a diffused sum from here on marks the block
constexpr std::int32_t kFullBlock = 256;     // 16 x 16 pixels

// Turns the completed band in state.blockSums into the thumbnail row out (rowBytes bytes).
void DiffuseBand(ThumbnailState& state, std::uint8_t* out) {
  const std::int32_t width = state.thumbWidth;
  const std::int32_t* sums = state.blockSums;
  std::int32_t* error = state.errorRow;

  std::fill_n(out, (width + 7) / 8, std::uint8_t{0xFF});
  std::int32_t carry = error[1] / 16;
  error[1] = 0;
  for (std::int32_t i = 0; i < width; ++i) {
    std::int32_t v = std::clamp(sums[i] + carry, 0, kFullBlock);
    if (v >= kMarkThreshold) {
      out[i / 8] = static_cast<std::uint8_t>(out[i / 8] & ~(0x80u >> (i % 8)));
      v -= kFullBlock;
    }
    const std::int32_t old = error[i + 2];
    error[i + 2] = v;
    error[i + 1] += 5 * v;
    error[i] += 3 * v;
    carry = (7 * v + old) / 16;
  }
}

}  // namespace

void PlainAddThumbnailRow(ThumbnailState& state, const std::uint8_t* row) {
  const std::uint8_t* count = kCountTable.data();
  const std::int32_t width = state.thumbWidth;
  std::int32_t* sums = state.blockSums;
  // Fax pages are mostly white: where the table counts nothing for a white byte, eight white
  // bytes (four columns) add nothing and are stepped over whole.
  const bool whiteCountsNothing = count[0] == 0;
  std::int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    std::uint64_t bytes;
    std::memcpy(&bytes, row + 2 * i, sizeof bytes);
    if (bytes == 0 && whiteCountsNothing) continue;
    for (std::int32_t j = i; j < i + 4; ++j) sums[j] += count[row[2 * j]] + count[row[2 * j + 1]];
  }
  for (; i < width; ++i) sums[i] += count[row[2 * i]] + count[row[2 * i + 1]];

  if (++state.bandRows < kBandRows) return;

  // The header records the height in 16 bits, so an image of 65,536 rows or more brings more
  // bands than the thumbnail array has rows: those bands are summed and dropped, never stored.
  if (state.rowsDone < state.thumbHeight) {
    DiffuseBand(state, state.thumbnail + static_cast<std::size_t>(state.rowBytes) *
                                             static_cast<std::size_t>(state.rowsDone));
    ++state.rowsDone;
  }
  state.bandRows = 0;
  std::fill(sums, sums + width, 0);
}

faxpage::io::GrayImage PlainReducePage(const faxpage::io::BitView& page) {
  // The page's height in units of its horizontal pixels: what it measures on paper.
  const int xDpi = page.resolution.x > 0 ? page.resolution.x : 204;
  const int yDpi = page.resolution.y > 0 ? page.resolution.y : xDpi;
  const double trueHeight = static_cast<double>(page.height) * xDpi / yDpi;
  const double scale =
      std::min({1.0, faxpage::kCellWidth / static_cast<double>(std::max(page.width, 1)),
                faxpage::kCellHeight / std::max(trueHeight, 1.0)});

  faxpage::io::GrayImage picture;
  picture.width = std::clamp(static_cast<int>(page.width * scale + 0.5), 1, faxpage::kCellWidth);
  picture.height = std::clamp(static_cast<int>(trueHeight * scale + 0.5), 1, faxpage::kCellHeight);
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
  const int bytes = (page.width + 7) / 8;
  const auto lastMask =
      static_cast<std::uint8_t>(page.width % 8 == 0 ? 0xFF : 0xFF << (8 - page.width % 8));

  std::vector<std::int64_t> black(picture.width);
  for (int py = 0; py < picture.height; ++py) {
    std::fill(black.begin(), black.end(), 0);
    const int top = rows[py];
    const int bottom = std::max(rows[py + 1], top + 1);
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* row = page.Row(std::min(y, page.height - 1));
      for (int b = 0; b < bytes; ++b) {
        const std::uint8_t value = b == bytes - 1 ? row[b] & lastMask : row[b];
        if (value == 0) continue;
        const int first = 8 * b;
        const int last = std::min(first + 7, page.width - 1);
        if (columnOf[first] == columnOf[last]) {
          // The whole byte lies in one picture column, as nearly all do when pages shrink.
          black[columnOf[first]] += std::popcount(value);
          continue;
        }
        for (int x = first; x <= last; ++x) black[columnOf[x]] += (value >> (7 - x % 8)) & 1;
      }
    }
    for (int px = 0; px < picture.width; ++px) {
      const std::int64_t area =
          static_cast<std::int64_t>(columns[px + 1] - columns[px]) * (bottom - top);
      picture.Row(py)[px] = static_cast<std::uint8_t>(255 - black[px] * 255 / area);
    }
  }
  return picture;
}

}  // namespace faxtest
