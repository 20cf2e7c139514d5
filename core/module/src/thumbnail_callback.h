// The row callback the module hands the fax codec while fltSave encodes a page.
#pragma once

#include <cstdint>

#include "host/call.h"

// Called by the codec once per image row: state is the page's ThumbnailState, row at least
// 2 * W bytes of packed pixels. Adds the row to the page's thumbnail (AddThumbnailRow).
// Returns 1.
extern "C" std::int32_t HOST_CALL ReduceThumbnailRow(const void* context, const std::uint8_t* row,
                                                     void* state);
