#include "pagefile/page_header.h"

bool HasPageSignature(const PageHeader& header) {
  return header.signature[0] == kPageSignature[0] && header.signature[1] == kPageSignature[1] &&
         (header.signature[2] == kPageSignature[2] ||
          header.signature[2] == kPageSignatureAlternate);
}

std::uint32_t PageSize(const PageHeader& header) {
  const std::uint32_t thumbnailBytes =
      static_cast<std::uint32_t>(header.thumbRowBytes) * header.thumbRows;
  // With no thumbnail or extra block, a dataSize of 0xFFFFFF80 wraps to 0, which ForwardFrom
  // rejects.
  return thumbnailBytes + LoadLe32(header.extraSize) + LoadLe32(header.dataSize) + kPageHeaderSize;
}
