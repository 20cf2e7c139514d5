// The fax codec on memory: decode a page's compressed bytes from a buffer into packed rows, and
// encode packed rows into a buffer. No file, no host record and no host memory is involved, and
// nothing is shared between calls, so any number of threads may call these at once.
//
// Pixels are packed 1 bit each, most significant bit first, 1 = black (as in a PBM file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Exported from the codec's shared library, which hides everything else.
#if defined(_WIN32)
#define FAXCODEC_API
#else
#define FAXCODEC_API __attribute__((visibility("default")))
#endif

namespace faxcodec {

// The two codings of a fax page.
enum class PageCoding : std::uint8_t {
  kGroup3,  // ITU-T T.4: decoding reads one- and two-dimensional rows, with or without EOLs and
            // fill bits; encoding writes one-dimensional rows, an EOL before each, RTC at the end
  kGroup4,  // ITU-T T.6, ending with EOFB
};

// The widest row either direction handles (what a page header can record).
inline constexpr std::int32_t kMaxMemoryCodecWidth = 65535;

// Row stride DecodeToRows needs for rows of width pixels: whole 64-bit words.
constexpr std::size_t DecodeStride(std::int32_t width) {
  return (static_cast<std::size_t>(width) + 63) / 64 * 8;
}

// How a decode went. Rows that could not be decoded are white.
struct DecodeReport {
  bool badRequest = false;       // impossible geometry or stride: nothing was decoded
  bool damaged = false;          // some rows could not be decoded
  std::int32_t damagedRows = 0;  // rows left white because of damage
  std::int32_t firstDamagedRow = -1;
  std::size_t bytesConsumed = 0;  // bytes of data the decoder took in (up to the byte that
                                  // holds the last bit it read), at most the data's size
  // Group 3 only: the layout the decoder found the first rows in.
  bool twoDimensional = false;  // T.4 two-dimensional coding: a tag bit after every EOL
  bool endOfLines = false;      // rows delimited by EOLs
};

// Decodes height rows of width pixels from size bytes at data into pixels (height rows, stride
// bytes apart; stride a multiple of 8 of at least DecodeStride(width)); the rows are cleared
// first. Decoding stops at the end of the page or of the data, whichever comes first; data
// running out before the last row counts as damage. Returns badRequest (pixels untouched) for a
// width outside 0 to 65,535, a negative height, a null pixels with rows to fill, or a stride
// that is too small or not a multiple of 8.
FAXCODEC_API DecodeReport DecodeToRows(PageCoding coding, const std::uint8_t* data,
                                       std::size_t size, std::int32_t width, std::int32_t height,
                                       std::uint8_t* pixels, std::size_t stride);

// Checks size bytes at data as a page of height rows of width pixels without writing a pixel:
// every code is read and every row decoded into where its colour changes, exactly as
// DecodeToRows does, so the report (damage, bytes consumed, Group 3 layout) is the one
// DecodeToRows gives for the same data. About a third cheaper than decoding, for checks that do
// not show the page. badRequest for a width outside 0 to 65,535 or a negative height.
FAXCODEC_API DecodeReport ValidateRows(PageCoding coding, const std::uint8_t* data,
                                       std::size_t size, std::int32_t width, std::int32_t height);

// Encodes height rows of packed pixels (stride bytes apart, at least width / 8 bytes each) at
// width pixels, a multiple of 8 from 0 to 65,535, and returns the compressed bytes, ending with
// RTC or EOFB. Throws std::invalid_argument for another width or a negative height, and
// std::bad_alloc when memory runs out.
FAXCODEC_API std::vector<std::uint8_t> EncodeRows(PageCoding coding, const std::uint8_t* pixels,
                                                  std::size_t stride, std::int32_t width,
                                                  std::int32_t height);

}  // namespace faxcodec
