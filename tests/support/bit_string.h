// Compressed test data written out as bits: crafted CCITT streams read best as the code words
// of the tables, spaced by the writer.
#pragma once

#include <cstdint>
#include <string>

#include "support/fax_file_builder.h"

namespace faxtest {

// Bytes from a string of '0' and '1' (anything else is ignored, for readability), first bit
// highest, the last byte padded with zeros.
inline Bytes BitsToBytes(const std::string& bits) {
  Bytes bytes;
  int used = 8;
  for (const char c : bits) {
    if (c != '0' && c != '1') continue;
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (c == '1') bytes.back() |= static_cast<std::uint8_t>(0x80 >> used);
    ++used;
  }
  return bytes;
}

}  // namespace faxtest
