// The 128-byte header in front of every page of a fax page file. Multi-byte fields are
// little-endian and unaligned, so the header is kept as bytes at their exact offsets and read
// and written through LoadLe16/LoadLe32/StoreLe16/StoreLe32 (host/little_endian.h), on any
// target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/little_endian.h"

inline constexpr std::uint32_t kPageHeaderSize = 128;

struct PageHeader {
  std::uint8_t signature[3];    // 0: 0x0B 0x23, then 0x64 or 0xC8
  std::uint8_t width[2];        // 3: pixels per row
  std::uint8_t height[2];       // 5: rows
  std::uint8_t compression;     // 7: 0 Group 3, anything else Group 4
  std::uint8_t reserved8[81];   // 8
  std::uint8_t dataOffset[4];   // 89: absolute offset of the compressed data
  std::uint8_t reserved93[4];   // 93
  std::uint8_t thumbOffset[4];  // 97: absolute offset of the thumbnail
  std::uint8_t pageCount[2];    // 101: pages in the whole file as last maintained
  std::uint8_t reserved103[2];  // 103
  std::uint8_t extraSize[4];    // 105: length of an uninterpreted block in the body
  std::uint8_t reserved109[4];  // 109
  std::uint8_t thumbRowBytes;   // 113: bytes per stored thumbnail row
  std::uint8_t thumbRows;       // 114: stored thumbnail rows
  std::uint8_t fineResolution;  // 115: 0 98 rows per inch, anything else 196
  std::uint8_t dataSize[4];     // 116: length of the compressed data
  std::uint8_t reserved120[2];  // 120
  std::uint8_t marker;          // 122: written as 1, never read
  std::uint8_t reserved123[5];  // 123
};

static_assert(sizeof(PageHeader) == kPageHeaderSize);
static_assert(offsetof(PageHeader, width) == 3);
static_assert(offsetof(PageHeader, height) == 5);
static_assert(offsetof(PageHeader, compression) == 7);
static_assert(offsetof(PageHeader, dataOffset) == 89);
static_assert(offsetof(PageHeader, thumbOffset) == 97);
static_assert(offsetof(PageHeader, pageCount) == 101);
static_assert(offsetof(PageHeader, extraSize) == 105);
static_assert(offsetof(PageHeader, thumbRowBytes) == 113);
static_assert(offsetof(PageHeader, thumbRows) == 114);
static_assert(offsetof(PageHeader, fineResolution) == 115);
static_assert(offsetof(PageHeader, dataSize) == 116);
static_assert(offsetof(PageHeader, marker) == 122);

// The compression byte at offset 7: 0 is Group 3, any other value Group 4 (written as 1).
inline constexpr std::uint8_t kCompressionGroup3 = 0;
inline constexpr std::uint8_t kCompressionGroup4 = 1;

// True when the header's compression byte says Group 4.
constexpr bool IsGroup4(const PageHeader& header) {
  return header.compression != kCompressionGroup3;
}
// True when the header's resolution byte says fine (196 rows per inch; 0 is standard, 98).
constexpr bool IsFine(const PageHeader& header) {
  return header.fineResolution != 0;
}
// The compression byte recorded for a Group 4 page (group4) or a Group 3 page.
constexpr std::uint8_t CompressionByte(bool group4) {
  return group4 ? kCompressionGroup4 : kCompressionGroup3;
}

// True when the three bytes at bytes are a fax page signature (third byte 0x64 or 0xC8).
bool IsPageSignature(const std::uint8_t* bytes);
// True when the header starts with a fax page signature.
inline bool HasPageSignature(const PageHeader& header) {
  return IsPageSignature(header.signature);
}

// Bytes from this header to the next one: header, data, extra block and thumbnail, in 32-bit
// wrapping arithmetic. Below 128 only when the recorded sizes wrapped around.
std::uint32_t PageSize(const PageHeader& header);

// Signature bytes the module writes.
inline constexpr std::uint8_t kPageSignature[3] = {0x0B, 0x23, 0x64};
inline constexpr std::uint8_t kPageSignatureAlternate = 0xC8;
