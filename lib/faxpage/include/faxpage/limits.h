// Limits on what decoding one page of a file may cost, for files from sources that are not
// trusted: a page header records the geometry and the data size, and the decoder allocates the
// page's bitmap and reads its data as recorded. A page beyond the limits is refused with
// Error(kTooLarge) before anything is allocated. Every FaxFile takes the process-wide limits
// when it is opened; FaxFile::SetDecodeLimits changes those of one file.
#pragma once

#include <cstdint>

#include "faxpage/export.h"

namespace faxpage {

struct DecodeLimits {
  // The most pixels (width x height) a page may have to be decoded: its bitmap needs a byte per
  // 8 of them. The default allows every page a header can record (65,535 x 65,535 pixels, a
  // 512 MiB bitmap); a service decoding uploads would set it to what its pages can be (a
  // letter-size fax page is about 1728 x 2200 pixels).
  std::uint64_t maxPixels = std::uint64_t{65535} * 65535;
  // The most bytes of a page's data read for one decode: its recorded data, and, when those
  // end before the last row, the bytes behind them a host reads on into. Recorded data of more
  // bytes than this are refused; reading on stops at it. Default 1 GiB.
  std::uint64_t maxDataBytes = std::uint64_t{1} << 30;
  // How far past its recorded data a page is decoded when the data end before its last row
  // (a size recorded too short). Default 64 MiB.
  std::uint64_t maxReadPastData = std::uint64_t{64} << 20;
};

// The limits files opened from now on take. Safe from any thread.
FAXPAGE_API DecodeLimits DefaultDecodeLimits();
FAXPAGE_API void SetDefaultDecodeLimits(const DecodeLimits& limits);

}  // namespace faxpage
