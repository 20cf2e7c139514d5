// The two thumbnail reductions of a dense text page (1728 x 2292, 204 x 196 dpi, typeset by
// ghostscript): the 1/16 thumbnail every page stores (block sums of 16 x 16 pixels, then error
// diffusion; page_thumbnail, and its block sums alone, block_sums), and the contact sheet's
// picture of the page (contact_sheet). Ours as the build chooses at run time (AVX2 vectors, or
// the population count instruction, where the processor has them), and the ways of processors
// without them (_no_popcnt: SSE2 vectors for the block sums, a table for the contact sheet;
// block_sums_no_vectors: 16-bit lanes of a 64-bit word), each beside the plain reduction, which
// counts a byte at a time through a table or a pixel at a time
// (tests/support/plain_reductions.cpp), in the same process and run, taking turns for several
// rounds (support/alternating_rounds.h; --rounds=N, --round_seconds=S). The ratio is pages per
// second of ours over the plain reduction's: 2.0 is twice as fast.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_sums.h"
#include "contact_sheet.h"
#include "format/thumbnail.h"
#include "pixel_counts.h"
#include "support/alternating_rounds.h"
#include "support/plain_reductions.h"
#include "support/rendered_text_page.h"

namespace {

const faxbench::Page& ThePage() {
  static const faxbench::Page page = faxbench::RenderedTextPage();
  return page;
}

// The page's stored thumbnail, each row added by addRow, as an encode reduces it.
template <typename AddRow>
void ReduceThumbnail(benchmark::State& state, AddRow addRow) {
  const faxbench::Page& page = ThePage();
  const auto width = static_cast<std::int32_t>(page.width / 16);
  const auto height = static_cast<std::int32_t>(page.height / 16);
  std::vector<std::int32_t> sums(static_cast<std::size_t>(width));
  std::vector<std::int32_t> error(static_cast<std::size_t>(width) + 2);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * ((width + 7) / 8));
  for (auto _ : state) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(error.begin(), error.end(), 0);
    ThumbnailState thumb{sums.data(), error.data(), rows.data(), (width + 7) / 8,
                         width,       height,       0,           0};
    for (int y = 0; y < page.height; ++y)
      addRow(thumb, page.rows.data() + static_cast<std::size_t>(y) * page.stride);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The block sums alone of every row of the page, added by sums (the band's end, the same for
// all ways, left out).
template <typename Sums>
void BlockSums(benchmark::State& state, Sums sums) {
  const faxbench::Page& page = ThePage();
  const auto width = static_cast<std::int32_t>(page.width / 16);
  std::vector<std::int32_t> blockSums(static_cast<std::size_t>(width));
  for (auto _ : state) {
    std::fill(blockSums.begin(), blockSums.end(), 0);
    for (int y = 0; y < page.height; ++y)
      sums(page.rows.data() + static_cast<std::size_t>(y) * page.stride, width, blockSums.data());
    benchmark::DoNotOptimize(blockSums.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The plain count: a byte at a time through the table of the 1 bits of every byte.
void TableSums(const std::uint8_t* row, std::int32_t width, std::int32_t* sums) {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> bits(256);
    for (unsigned value = 0; value < 256; ++value)
      bits[value] = static_cast<std::uint8_t>(__builtin_popcount(value));
    return bits;
  }();
  thumbnail_sums::AddBlockSumsWithTable(table.data(), row, width, sums);
}

faxpage::io::BitView PageView() {
  const faxbench::Page& page = ThePage();
  return {page.rows.data(), page.width, page.height, page.stride, {204, 196}};
}

void Ours(benchmark::State& state, const std::string& label) {
  if (label == "page_thumbnail") {
    ReduceThumbnail(state, AddThumbnailRow);
  } else if (label == "block_sums") {
    BlockSums(state, thumbnail_sums::ChosenBlockSums());
  } else if (label == "block_sums_no_popcnt") {
    BlockSums(state, thumbnail_sums::AddBlockSumsInSse2);
  } else if (label == "block_sums_no_vectors") {
    BlockSums(state, thumbnail_sums::AddBlockSumsInLanes);
  } else if (label == "contact_sheet") {
    for (auto _ : state) benchmark::DoNotOptimize(faxpage::ReducePage(PageView()).pixels.data());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  } else {
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          faxpage::ReducePage(PageView(), faxpage::pixel_counts::CountRowWithTable).pixels.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  }
}

void Plain(benchmark::State& state, const std::string& label) {
  if (label == "page_thumbnail") {
    ReduceThumbnail(state, faxtest::PlainAddThumbnailRow);
  } else if (label.rfind("block_sums", 0) == 0) {
    BlockSums(state, TableSums);
  } else if (label == "contact_sheet") {
    for (auto _ : state)
      benchmark::DoNotOptimize(faxtest::PlainReducePage(PageView()).pixels.data());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  } else {
    // Every byte through std::popcount as the build's baseline processor has it, its column
    // looked up at both ends.
    for (auto _ : state)
      benchmark::DoNotOptimize(faxtest::PlainReducePage(PageView()).pixels.data());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const faxbench::RoundOptions options = faxbench::TakeRoundOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  ThePage();  // renders the page before anything is timed
  faxbench::RunAlternatingRounds(
      "Thumbnail",
      {"page_thumbnail", "block_sums", "block_sums_no_popcnt", "block_sums_no_vectors",
       "contact_sheet", "contact_sheet_no_popcnt"},
      Ours, "plain", Plain, options);
  benchmark::Shutdown();
  return 0;
}
