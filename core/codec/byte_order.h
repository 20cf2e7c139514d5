// Byte order of the codec's data: compressed bits and packed pixels are read and written most
// significant bit first, so 64-bit words of them are big-endian (the data size stored into a
// page header is little-endian: host/little_endian.h). Loads and stores go through memcpy, so
// any address will do.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace faxcodec {

// A 64-bit word between big-endian order and the machine's own (the same swap either way).
constexpr std::uint64_t BigEndian64(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// The big-endian 64-bit word at bytes.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return BigEndian64(word);
}

// Stores word at bytes, big-endian.
inline void StoreBigEndian64(std::uint8_t* bytes, std::uint64_t word) {
  word = BigEndian64(word);
  std::memcpy(bytes, &word, sizeof word);
}

}  // namespace faxcodec
