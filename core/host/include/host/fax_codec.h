// The operations the filter module imports from the fax codec library: decode one page from an
// open file into a host bitmap, and encode a host bitmap into an open file while handing every
// image row to a callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call.h"
#include "host/host_bitmap.h"
#include "host/host_kernel.h"

// Compression codes of the fax codec library: its names for the two codings.
namespace codec_compression {
inline constexpr std::int32_t kGroup3 = 66;
inline constexpr std::int32_t kGroup4 = 68;
}  // namespace codec_compression

// What codecLoadPage is told about the page to decode: eight 32-bit fields, in the order and
// layout of the filter module's page description, with the codec's compression code first.
struct CodecPageDescription {
  std::int32_t compression;   // codec_compression::kGroup3 or kGroup4
  std::int32_t width;         // pixels
  std::int32_t height;        // rows
  std::int32_t bitsPerPixel;  // 1
  std::int32_t xResolution;   // pixels per inch across, copied into the bitmap
  std::int32_t yResolution;   // rows per inch, copied into the bitmap
  std::int32_t dataOffset;    // absolute file offset of the compressed data
  std::int32_t flags;         // reserved, not read
};
static_assert(sizeof(CodecPageDescription) == 32);
static_assert(offsetof(CodecPageDescription, dataOffset) == 24);

// Called by codecSavePage once per image row, top row first, with that row's packed pixels:
// context is the request pointer and state the callback state that codecSavePage was given,
// both passed through unread. Returns 1.
using RowCallback = std::int32_t(HOST_CALL*)(const void* context, const std::uint8_t* row,
                                             void* state);

extern "C" {

// Decodes the page that description describes from handle into bitmap. Returns 1 on success, or a
// codec status. The bitmap gets storage for width x height pixels, the description's resolutions
// and, when the data are damaged, which rows were lost (damagedRows, firstDamagedRow). The request
// and the values passed through from LoadRequest 0x5C, 0x08, 0x0C and HostBitmap 0x10 are reserved:
// the codec ignores them, and hosts pass 0.
std::int32_t HOST_CALL codecLoadPage(const void* request, FileHandle handle,
                                     const CodecPageDescription* description, std::int32_t value5C,
                                     HostBitmap* bitmap, std::int32_t value08,
                                     std::int32_t bitmapValue10, std::int32_t value0C);

// Encodes bitmap into handle from its current position, stores the number of bytes written
// through dataSize (four bytes, little-endian, no alignment assumed: it points into a page
// header), and calls rowCallback(request, row, callbackState) once per image row.
// Returns 1 on success, or a codec status.
// The page is coded at the width a page header records, the bitmap's width rounded down to a
// multiple of 16, so that loading gives back the same image: Group 4 (68) as T.6 ending with
// EOFB, Group 3 (66) as T.4 one-dimensional with an EOL before every row and RTC at the end.
// Each row is handed to the callback as the bitmap's own row, of which the callback may read
// width / 8 bytes; a null callback is not called. bitsPerPixel and the bitmap must be 1 bit per
// pixel, and width and height at most 65,535 (what a page header can record); otherwise, as for
// an unknown compression code or a null bitmap or dataSize, the codec returns kCodecBadRequest
// without writing anything. The request is never read, only passed back to the callback;
// flags10, value14, value18 (SaveRequest 0x10, 0x14, 0x18) and options (the filter module passes
// 3) are reserved: the codec ignores them and every value gives the same output.
std::int32_t HOST_CALL codecSavePage(const void* request, FileHandle handle,
                                     const HostBitmap* bitmap, std::int32_t bitsPerPixel,
                                     std::int32_t compression, std::int32_t flags10,
                                     std::int32_t value14, std::int32_t value18, void* dataSize,
                                     std::int32_t options, RowCallback rowCallback,
                                     void* callbackState);

}  // extern "C"
