// 64-bit FNV-1a, the one hash of the library: quick, the same on every system and byte order,
// enough to tell a complete copy from a changed one and to give a name a short stand-in. Not
// meant to resist a chosen collision: whatever relies on it also checks what it stands for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace faxpage {

inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// The hash state after bytes [data, data + size), continuing from state.
inline std::uint64_t Fnv1a(std::uint64_t state, const unsigned char* data, std::size_t size) {
  constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
  for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * kFnvPrime;
  return state;
}

}  // namespace faxpage
