// What a page header says about the image, in the eight 32-bit fields that the host's file
// information and the fax codec library's load operation both take, in this order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/format_codes.h"
#include "format/page_header.h"

inline constexpr std::int32_t kHorizontalResolution = 204;
inline constexpr std::int32_t kFineResolution = 196;
inline constexpr std::int32_t kStandardResolution = 98;
inline constexpr std::int32_t kPageDescriptionFlags = 9;

struct PageDescription {
  std::int32_t format;        // kFormatGroup3 (69) or kFormatGroup4 (70)
  std::int32_t width;         // pixels
  std::int32_t height;        // rows
  std::int32_t bitsPerPixel;  // always 1
  std::int32_t xResolution;   // always 204
  std::int32_t yResolution;   // 196 fine, 98 standard
  std::int32_t dataOffset;    // absolute offset of the compressed data
  std::int32_t flags;         // always 9
};

static_assert(sizeof(PageDescription) == 32);
static_assert(offsetof(PageDescription, dataOffset) == 24);

// Fills a description from a header.
PageDescription DescribePage(const PageHeader& header);

// The header's compression byte for a format code: Group 4 for kFormatGroup4, Group 3 for
// anything else.
constexpr std::uint8_t HeaderCompression(std::int32_t format) {
  return CompressionByte(format == kFormatGroup4);
}
