// The host's bitmap services: pixel storage for HostBitmap records. Hosts and the fax codec
// library use them; the filter module only reads a few fields of a bitmap.
#pragma once

#include <cstdint>

#include "host/call.h"
#include "host/host_bitmap.h"

extern "C" {

// Gives bitmap all-white 1-bit storage for width x height pixels (rows padded to 8 bytes) and
// sets bitsPerPixel, rowStride, width and height; any storage it had is released first. The
// other fields are left as they are. Returns 1, or 0 when the geometry is negative or the
// memory cannot be had (then the bitmap holds no storage and a 0 x 0 geometry).
HOST_EXPORT std::int32_t HOST_CALL hostBitmapAllocate(HostBitmap* bitmap, std::int32_t width,
                                                      std::int32_t height);

// Releases the bitmap's storage and leaves it 0 x 0; safe on a bitmap that holds none.
HOST_EXPORT void HOST_CALL hostBitmapRelease(HostBitmap* bitmap);

}  // extern "C"
