// A save request as a host fills it in for one bitmap, the rest of the record zero.
#pragma once

#include <cstdint>
#include <string>

#include "module/requests.h"

namespace faxtest {

// A save request for bitmap into path: Group 4 when format is kFormatGroup4, no append
// condition.
inline SaveRequest MakeSaveRequest(const std::string& path, const HostBitmap* bitmap,
                                   std::int32_t format = kFormatGroup4) {
  SaveRequest request{};
  request.fileName = path.c_str();
  request.bitmap = bitmap;
  request.bitsPerPixel = 1;
  request.format = format;
  return request;
}

}  // namespace faxtest
