// The per-byte count table: how many of a byte's eight pixels are marked. In this host's
// bitmaps a 1 bit is a black pixel, so the count is the number of 1 bits.
#include <array>
#include <bit>

#include "host/host_kernel.h"

namespace {

constexpr std::array<std::uint8_t, 256> MakeCountTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    table[value] = static_cast<std::uint8_t>(std::popcount(value));
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCountTable = MakeCountTable();

}  // namespace

extern "C" HOST_EXPORT const std::uint8_t* HOST_CALL hostCountTable(void) {
  return kCountTable.data();
}
