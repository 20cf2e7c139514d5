/*
 * Draws test pages and works out what a saved file should hold for them. StrokePage supplies the
 * pixels, ReferenceThumbnail reduces them to one bit per 16 x 16 block, and StoredPart cuts that
 * result to what a file keeps. ReadChain goes the other way, splitting a file's bytes into pages
 * whose thumbnails can be compared with StoredPart's result.
 */
#include "save_fixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace faxtest {

BitPage StrokePage(int width, int height, unsigned seed) {
  BitPage page = BitPage::White(width, height);
  // The standard fixes the output sequence of mt19937, and taking remainders instead of using a
  // library distribution keeps the page the same on every platform. Adding or reordering draws
  // changes every page.
  std::mt19937 random(seed);
  const int margin = std::min(width, height) / 12;
  for (int top = margin; top + 20 < height - margin; top += 28) {
    // A glyph is 6 to 13 columns wide and at most 18 rows high, so its last column is x + 12 at
    // most. The two loop conditions therefore keep strokes inside the margins, which matters
    // because Set does no bounds check.
    for (int x = margin; x + 12 < width - margin;) {
      const int glyph = 6 + static_cast<int>(random() % 8);
      switch (random() % 5) {
        case 0:  // vertical stem
          for (int y = top; y < top + 18; ++y) page.Set(x + 1, y), page.Set(x + 2, y);
          break;
        case 1:  // bar
          for (int i = 0; i < glyph; ++i) page.Set(x + i, top + 9), page.Set(x + i, top + 10);
          break;
        case 2:  // diagonal
          for (int i = 0; i < 18; ++i) page.Set(x + i * glyph / 18, top + i);
          break;
        case 3:  // box
          for (int i = 0; i < glyph; ++i) page.Set(x + i, top + 4), page.Set(x + i, top + 17);
          for (int y = top + 4; y < top + 18; ++y) page.Set(x, y), page.Set(x + glyph - 1, y);
          break;
        default:  // word gap
          break;
      }
      x += glyph + 2;
    }
  }
  return page;
}

namespace {

// Division rounds towards zero where an arithmetic shift would round down: -17 gives -1, not -2.
int TruncatedSixteenth(int value) {
  return value / 16;
}  // towards zero, as the format wants

}  // namespace

Bytes ReferenceThumbnail(const BitPage& page, int recordedWidth, int recordedHeight) {
  const int columns = recordedWidth / 16;
  const int bands = recordedHeight / 16;
  const int rowBytes = (columns + 7) / 8;
  Bytes thumbnail(static_cast<std::size_t>(bands) * rowBytes, 0xFF);

  // err[y][x]: what column x of band y passes on after marking (its clamped sum, minus 256 when
  // marked). Column x of band y + 1 starts from the term 1 x err[y][x - 1] + 5 x err[y][x] +
  // 3 x err[y][x + 1], which is divided by 16 together with 7 x err[y + 1][x - 1].
  std::vector<std::vector<int>> err(static_cast<std::size_t>(bands),
                                    std::vector<int>(static_cast<std::size_t>(columns), 0));
  // Neighbours outside the matrix count as 0, which covers the first band and both edge columns.
  auto errorAt = [&](int y, int x) {
    if (y < 0 || x < 0 || x >= columns) return 0;
    return err[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  for (int band = 0; band < bands; ++band) {
    for (int x = 0; x < columns; ++x) {
      int sum = 0;
      for (int y = band * 16; y < band * 16 + 16 && y < page.height; ++y) {
        for (int px = x * 16; px < x * 16 + 16 && px < page.width; ++px) sum += page.Pixel(px, y);
      }
      const int above =
          errorAt(band - 1, x - 1) + 5 * errorAt(band - 1, x) + 3 * errorAt(band - 1, x + 1);
      // The weighted terms are added first and divided once; dividing each by itself would lose
      // different remainders.
      const int carry =
          x == 0 ? TruncatedSixteenth(above) : TruncatedSixteenth(7 * errorAt(band, x - 1) + above);
      int value = std::clamp(sum + carry, 0, 256);
      // A block of 40 black pixels with no carry is marked by clearing its bit, since rows start
      // as 0xFF, and passes on 40 - 256 = -216. Its right neighbour then starts from 7 x -216 / 16
      // = -94, so another 40 black pixels there clamp to 0 and stay unmarked.
      if (value >= 16) {
        thumbnail[static_cast<std::size_t>(band) * rowBytes + x / 8] &=
            static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        value -= 256;
      }
      err[static_cast<std::size_t>(band)][static_cast<std::size_t>(x)] = value;
    }
  }
  return thumbnail;
}

Bytes StoredPart(const Bytes& thumbnail, int recordedWidth, int recordedHeight) {
  const int rowBytes = (recordedWidth / 16 + 7) / 8;
  // A width of 2064 gives 129 columns in 17 bytes, of which 16 are kept. The source still advances
  // by the full rowBytes, so the dropped byte is skipped.
  const int storedRowBytes = std::min(rowBytes / 2 * 2, 254);
  const int storedRows = std::min(recordedHeight / 16, 255);
  Bytes stored;
  for (int row = 0; row < storedRows; ++row) {
    const auto start = thumbnail.begin() + static_cast<std::ptrdiff_t>(row) * rowBytes;
    stored.insert(stored.end(), start, start + storedRowBytes);
  }
  return stored;
}

std::vector<SavedPage> ReadChain(const Bytes& file) {
  std::vector<SavedPage> pages;
  std::uint32_t position = 0;
  while (position + kPageHeaderSize <= file.size()) {
    SavedPage page;
    page.position = position;
    std::memcpy(&page.header, file.data() + position, kPageHeaderSize);
    if (!HasPageSignature(page.header)) break;
    // Ranges are cut at the end of the file, so a damaged size gives fewer bytes instead of a read
    // past the buffer. The 64-bit sum keeps offset + size from wrapping.
    auto slice = [&](std::uint32_t offset, std::uint64_t size) {
      if (offset > file.size()) return Bytes{};
      const std::uint64_t end = std::min<std::uint64_t>(file.size(), offset + size);
      return Bytes(file.begin() + offset, file.begin() + static_cast<std::ptrdiff_t>(end));
    };
    page.data = slice(LoadLe32(page.header.dataOffset), LoadLe32(page.header.dataSize));
    page.thumbnail =
        slice(LoadLe32(page.header.thumbOffset),
              static_cast<std::uint64_t>(page.header.thumbRowBytes) * page.header.thumbRows);
    position += PageSize(page.header);
    pages.push_back(std::move(page));
    // Bounds the walk when damaged sizes keep the position from moving towards the end.
    if (pages.size() > 40000) break;
  }
  return pages;
}

}  // namespace faxtest
