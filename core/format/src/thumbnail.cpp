// The page thumbnail, built while the codec encodes a page: the marked pixels of every 16 x 16
// block are summed row by row, and every 16th row turns the band of sums into one thumbnail row
// by Floyd-Steinberg error diffusion (7/16 right, 3/16 below left, 5/16 below, 1/16 below right).
//
// A block is drawn marked (a 0 bit) once its sum after diffusion reaches 16 of at most 256, and
// then counts as full: the error it passes on is its sum minus 256 (-240 to 0), while an
// unmarked block passes on its whole sum (0 to 15).
//
// errorRow holds the terms for the next band undivided and shifted by one place: column x of the
// next band receives errorRow[x + 1], that is 1 x the error of column x - 1, 5 x that of column x
// and 3 x that of column x + 1 of the band before; it is divided by 16 only together with the
// 7 x error passed along the row. errorRow[0] is written but never read, and errorRow[W + 1] is
// read but never reaches a pixel. Divisions truncate towards zero, as C++'s do.
#include <algorithm>
#include <cstring>

#include "block_sums.h"
#include "format/thumbnail.h"
#include "host/host_kernel.h"

namespace {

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

void AddThumbnailRow(ThumbnailState& state, const std::uint8_t* row) {
  const std::uint8_t* count = hostCountTable();
  if (thumbnail_sums::IsBitCountTable(count)) {
    thumbnail_sums::ChosenBlockSums()(row, state.thumbWidth, state.blockSums);
  } else {
    thumbnail_sums::AddBlockSumsWithTable(count, row, state.thumbWidth, state.blockSums);
  }

  if (++state.bandRows < kBandRows) return;

  // The header records the height in 16 bits, so an image of 65,536 rows or more brings more
  // bands than the thumbnail array has rows: those bands are summed and dropped, never stored.
  if (state.rowsDone < state.thumbHeight) {
    DiffuseBand(state, state.thumbnail + static_cast<std::size_t>(state.rowBytes) *
                                             static_cast<std::size_t>(state.rowsDone));
    ++state.rowsDone;
  }
  state.bandRows = 0;
  std::fill(state.blockSums, state.blockSums + state.thumbWidth, 0);
}
