// The operations the filter module imports from the fax codec library: decode one page from an
// open file into a host bitmap, and encode a host bitmap into an open file while handing every
// image row to a callback.
#pragma once

#include <cstdint>

#include "host/call.h"
#include "host/host_bitmap.h"
#include "host/host_kernel.h"

struct PageDescription;
struct LoadRequest;
struct SaveRequest;
struct ThumbnailState;

// Compression codes of the fax codec library.
namespace codec_compression {
inline constexpr std::int32_t kGroup3 = 66;
inline constexpr std::int32_t kGroup4 = 68;
}  // namespace codec_compression

// Called by codecSavePage once per image row, top row first, with that row's packed pixels.
// Returns 1.
using RowCallback = std::int32_t(HOST_CALL*)(const void* context, const std::uint8_t* row,
                                            ThumbnailState* state);

extern "C" {

// Decodes the page that description describes (its first field holds the compression code)
// from handle into bitmap. Returns 1 on success, or a codec status.
// The bitmap gets storage for width x height pixels, the description's resolutions and, when
// the data are damaged, which rows were lost (damagedRows, firstDamagedRow). The request and
// the values passed through from LoadRequest 0x5C, 0x08, 0x0C and HostBitmap 0x10 are
// reserved: the codec ignores them, and hosts pass 0.
std::int32_t HOST_CALL codecLoadPage(const LoadRequest* request, FileHandle handle,
                                     const PageDescription* description, std::int32_t value5C,
                                     HostBitmap* bitmap, std::int32_t value08,
                                     std::int32_t bitmapValue10, std::int32_t value0C);

// Encodes bitmap into handle from its current position, stores the number of bytes written
// through dataSize (four bytes, little-endian, no alignment assumed: it points into a page
// header), and calls rowCallback(request, row, callbackState) once per image row.
// Returns 1 on success, or a codec status.
std::int32_t HOST_CALL codecSavePage(const SaveRequest* request, FileHandle handle,
                                     const HostBitmap* bitmap, std::int32_t bitsPerPixel,
                                     std::int32_t compression, std::int32_t flags10,
                                     std::int32_t value14, std::int32_t value18,
                                     void* dataSize, std::int32_t options,
                                     RowCallback rowCallback, ThumbnailState* callbackState);

}  // extern "C"
