#include "faxpage-io/resample.h"

#include <algorithm>
#include <cmath>

namespace faxpage::io {

// Positions are measured in units that make both grids whole: source column c spans
// [c * width, (c + 1) * width) and output column j spans [j * sourceWidth, (j + 1) *
// sourceWidth), and likewise down the rows, so overlaps are exact integers.
AreaResampler::AreaResampler(int sourceWidth, int sourceHeight, int width, int height)
    : sourceHeight_(sourceHeight),
      height_(height),
      first_(static_cast<std::size_t>(width) + 1),
      across_(static_cast<std::size_t>(width)),
      sum_(static_cast<std::size_t>(width)),
      out_(static_cast<std::size_t>(width)) {
  const std::int64_t sw = sourceWidth;
  const std::int64_t w = width;
  for (std::int64_t j = 0; j < w; ++j) {
    first_[j] = taps_.size();
    const std::int64_t lo = j * sw;
    const std::int64_t hi = lo + sw;
    for (std::int64_t c = lo / w; c < sw && c * w < hi; ++c) {
      const std::int64_t overlap = std::min(hi, (c + 1) * w) - std::max(lo, c * w);
      if (overlap > 0) {
        taps_.push_back(
            {static_cast<int>(c), static_cast<float>(overlap) / static_cast<float>(sw)});
      }
    }
  }
  first_[w] = taps_.size();
}

void AreaResampler::Push(const std::uint8_t* row, const Emit& emit) {
  const std::size_t width = across_.size();
  for (std::size_t j = 0; j < width; ++j) {
    float value = 0;
    for (std::size_t t = first_[j]; t < first_[j + 1]; ++t) {
      value += taps_[t].weight * row[taps_[t].column];
    }
    across_[j] = value;
  }
  const std::int64_t lo = sourceRow_ * height_;
  const std::int64_t hi = lo + height_;
  ++sourceRow_;
  while (outputRow_ < height_ && outputRow_ * sourceHeight_ < hi) {
    const std::int64_t top = outputRow_ * sourceHeight_;
    const std::int64_t bottom = top + sourceHeight_;
    const std::int64_t overlap = std::min(hi, bottom) - std::max(lo, top);
    if (overlap > 0) {
      const float share = static_cast<float>(overlap) / static_cast<float>(sourceHeight_);
      for (std::size_t j = 0; j < width; ++j) sum_[j] += share * across_[j];
    }
    if (bottom > hi) break;  // the output row goes on into the next source row
    for (std::size_t j = 0; j < width; ++j) {
      out_[j] = static_cast<std::uint8_t>(std::clamp(std::lround(sum_[j]), 0L, 255L));
      sum_[j] = 0;
    }
    emit(out_.data());
    ++outputRow_;
  }
}

}  // namespace faxpage::io
