// The thumbnail reductions as first written (plain: a byte, or a pixel, at a time), for the
// tests and benchmarks of the faster ones: the same results are wanted of those.
#pragma once

#include <cstdint>

#include "faxpage-io/image.h"
#include "format/thumbnail.h"

namespace faxtest {

// AddThumbnailRow, counting pixels through a table of the 1 bits of every byte.
void PlainAddThumbnailRow(ThumbnailState& state, const std::uint8_t* row);

// The contact sheet's ReducePage.
faxpage::io::GrayImage PlainReducePage(const faxpage::io::BitView& page);

}  // namespace faxtest
