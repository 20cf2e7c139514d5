/*
 * Forwards each row from the codec to AddThumbnailRow, casting state back to ThumbnailState.
 */
#include "thumbnail_callback.h"

#include "format/thumbnail.h"

extern "C" std::int32_t HOST_CALL ReduceThumbnailRow(const void* /*context*/,
                                                     const std::uint8_t* row, void* state) {
  AddThumbnailRow(*static_cast<ThumbnailState*>(state), row);
  return 1;
}
