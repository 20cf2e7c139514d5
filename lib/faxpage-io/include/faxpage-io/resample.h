// Area-average resampling of grey rows, as a scanner's driver would do it: each output pixel
// is the mean of the source area it covers, source pixels cut by its edges counted by the
// share that falls inside. Works a row at a time, so only one output row is ever held.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace faxpage::io {

class AreaResampler {
 public:
  // Every size at least 1.
  AreaResampler(int sourceWidth, int sourceHeight, int width, int height);

  using Emit = std::function<void(const std::uint8_t* row)>;

  // Takes the next source row (sourceWidth bytes, 0 black to 255 white) and calls emit with
  // each output row (width bytes) it completes, in order: over all source rows, exactly
  // height times.
  void Push(const std::uint8_t* row, const Emit& emit);

 private:
  // One source column's share of an output column.
  struct Tap {
    int column;
    float weight;
  };

  std::int64_t sourceHeight_;
  std::int64_t height_;
  std::vector<Tap> taps_;           // by output column, in order
  std::vector<std::size_t> first_;  // output column j's taps are [first_[j], first_[j + 1])
  std::vector<float> across_;       // the current source row resampled across
  std::vector<float> sum_;          // the output row being gathered
  std::vector<std::uint8_t> out_;
  std::int64_t sourceRow_ = 0;
  std::int64_t outputRow_ = 0;
};

}  // namespace faxpage::io
