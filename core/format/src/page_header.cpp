/*
 * Recognises a page header by its first three bytes and works out the page's length in the file.
 */
#include "format/page_header.h"

bool IsPageSignature(const std::uint8_t* bytes) {
  return bytes[0] == kPageSignature[0] && bytes[1] == kPageSignature[1] &&
         (bytes[2] == kPageSignature[2] || bytes[2] == kPageSignatureAlternate);
}

std::uint32_t PageSize(const PageHeader& header) {
  const std::uint32_t thumbnailBytes =
      static_cast<std::uint32_t>(header.thumbRowBytes) * header.thumbRows;
  // The 32-bit sum can wrap; ForwardFrom refuses a result below 128.
  return thumbnailBytes + LoadLe32(header.extraSize) + LoadLe32(header.dataSize) + kPageHeaderSize;
}
