// Host bitmaps and test pages, one made from the other: a bitmap of the host's bitmap services
// holding a copy of a BitPage (what a host hands to a save or a codec), and the BitPage a
// loaded bitmap holds.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"
#include "hostkernel/owned_bitmap.h"
#include "support/bit_page.h"

namespace faxtest {

// A host bitmap holding a copy of a test page, released when it goes out of scope. Throws when
// the host has no storage for it.
class SourceBitmap {
 public:
  explicit SourceBitmap(const BitPage& page, std::int32_t xResolution = 204,
                        std::int32_t yResolution = 196);

  HostBitmap* get() { return bitmap_.get(); }

 private:
  hostkernel::OwnedBitmap bitmap_;
};

// The pixels of a 1-bit host bitmap as a test page, the padding of every row cleared.
BitPage PageOfBitmap(const HostBitmap& bitmap);

}  // namespace faxtest
