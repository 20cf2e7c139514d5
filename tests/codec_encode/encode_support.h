// Helpers shared by the encoder suites: encoding a test page in memory and streams written down
// as strings of bits. Host bitmaps made from test pages come with it from support/.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "page_encoder.h"
#include "support/bit_page.h"
#include "support/page_bitmap.h"

namespace faxtest {

// The page's data as the encoder writes it, at the page's width rounded down to a multiple
// of 16, through an output buffer of bufferBytes.
inline std::vector<std::uint8_t> EncodeInMemory(const BitPage& page, faxcodec::Coding coding,
                                                std::size_t bufferBytes = 64 * 1024) {
  const int width = page.width & ~15;
  std::vector<std::int32_t> changes(2 *
                                    static_cast<std::size_t>(faxcodec::ChangeListEntries(width)));
  std::vector<std::uint8_t> buffer(bufferBytes);
  faxcodec::VectorSink sink;
  faxcodec::BitWriter writer(buffer.data(), buffer.size(), sink);
  faxcodec::PageEncoder encoder(coding, width, changes.data(), writer);
  static const std::uint8_t kNoPixels[8] = {};
  for (int y = 0; y < page.height; ++y) {
    encoder.EncodeRow(page.stride > 0 ? page.rows.data() + static_cast<std::size_t>(y) * page.stride
                                      : kNoPixels);
  }
  encoder.Finish();
  return sink.bytes;
}

// Bytes from a string of '0' and '1' (other characters are ignored), the last byte padded with
// zero bits.
inline std::vector<std::uint8_t> FromBits(std::string_view bits) {
  std::vector<std::uint8_t> bytes;
  int count = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() |= static_cast<std::uint8_t>(0x80 >> (count % 8));
    ++count;
  }
  return bytes;
}

}  // namespace faxtest
