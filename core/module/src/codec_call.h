// What the module hands the fax codec library, converted at this one place: the codec's
// compression code for a format code, and a page description in the codec's own record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/page_description.h"
#include "host/fax_codec.h"

// The codec's compression code for a format code: Group 4 for kFormatGroup4, Group 3 for
// anything else (as fltSave reads its request's format).
constexpr std::int32_t CodecCompression(std::int32_t format) {
  return format == kFormatGroup4 ? codec_compression::kGroup4 : codec_compression::kGroup3;
}

static_assert(sizeof(CodecPageDescription) == sizeof(PageDescription) &&
              offsetof(CodecPageDescription, dataOffset) == offsetof(PageDescription, dataOffset));

// The page as codecLoadPage takes it: the description's fields, the compression code first.
constexpr CodecPageDescription ForCodec(const PageDescription& page) {
  return {CodecCompression(page.format),
          page.width,
          page.height,
          page.bitsPerPixel,
          page.xResolution,
          page.yResolution,
          page.dataOffset,
          page.flags};
}
