#include "faxpage-io/group3_fill.h"

#include <bit>

namespace faxpage::io {
namespace {

// The zeros of an EOL (000000000001) in front of its 1.
constexpr std::size_t kEolZeros = 11;

// Reads data as runs of 0 bits, each ended by a 1, up to the data's last 1 bit (what follows
// it can only be padding to the end of a byte).
class OneBits {
 public:
  explicit OneBits(const std::vector<std::uint8_t>& data) : data_(data) {
    for (std::size_t i = data.size(); i > 0; --i) {
      if (data[i - 1] != 0) {
        end_ = (i - 1) * 8 + 8 - static_cast<std::size_t>(std::countr_zero(data[i - 1]));
        break;
      }
    }
  }

  // Takes the next run of zeros and the 1 behind it: false at the end, else zeros set.
  bool Next(std::size_t* zeros) {
    if (pos_ >= end_) return false;
    std::size_t at = pos_;
    for (;;) {
      const auto byte = static_cast<std::uint8_t>(data_[at / 8] & (0xFFu >> (at % 8)));
      if (byte != 0) {
        at = at / 8 * 8 + static_cast<std::size_t>(std::countl_zero(byte));
        break;
      }
      at = at / 8 * 8 + 8;
    }
    *zeros = at - pos_;
    pos_ = at + 1;
    return true;
  }
  // Whether the last 1 taken ended a byte.
  bool AtByteBoundary() const { return pos_ % 8 == 0; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t end_ = 0;  // just behind the last 1 bit
  std::size_t pos_ = 0;
};

}  // namespace

bool SameUpToFillBits(const std::vector<std::uint8_t>& data,
                      const std::vector<std::uint8_t>& reference, std::size_t rowEols,
                      Group3Fill* fill) {
  OneBits in(data);
  OneBits ref(reference);
  Group3Fill found;
  std::size_t eols = 0;
  for (;;) {
    std::size_t zeros = 0;
    std::size_t refZeros = 0;
    const bool more = in.Next(&zeros);
    const bool refMore = ref.Next(&refZeros);
    if (!more && refMore) {
      // The data stop behind the last row, where the reference goes on with RTC.
      if (eols != rowEols) return false;
      do {
        if (refZeros < kEolZeros) return false;
      } while (ref.Next(&refZeros));
      found.rtc = false;
      break;
    }
    if (more != refMore) return false;
    if (!more) break;
    if (refZeros < kEolZeros) {
      if (zeros != refZeros) return false;
      continue;
    }
    // An EOL, with the reference's zeros in front of it at least.
    if (zeros < refZeros) return false;
    found.any = found.any || zeros > refZeros;
    if (++eols <= rowEols && !in.AtByteBoundary()) found.eolsEndOnBytes = false;
  }
  *fill = found;
  return true;
}

}  // namespace faxpage::io
