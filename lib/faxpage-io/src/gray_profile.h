// The gray ICC profile an archival PDF's output intent embeds: a monitor profile of the gray
// space with a white point of D50 (icc-profiles-free's Gray.icc, zlib licence), built into the
// library from the file at build time so that a written PDF/A never depends on what is
// installed where it runs.
#pragma once

#include <cstddef>

namespace faxpage::io {

extern const unsigned char kGrayProfile[];
extern const std::size_t kGrayProfileSize;

}  // namespace faxpage::io
