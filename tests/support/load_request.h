// A load request as a host fills it in for one page, the rest of the record zero.
#pragma once

#include <cstdint>
#include <string>

#include "filter/requests.h"

namespace faxtest {

// A load request for page number (from 1) of path into bitmap. path must outlive the request.
inline LoadRequest MakeLoadRequest(const std::string& path, HostBitmap* bitmap,
                                   std::int32_t number) {
  LoadRequest request{};
  request.fileName = path.c_str();
  request.bitmap = bitmap;
  request.pageNumber = number;
  return request;
}

}  // namespace faxtest
