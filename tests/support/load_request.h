// A load request as a host fills it in for one page, the rest of the record zero, and the
// bitmap fltLoad fills from it, released on every path.
#pragma once

#include <cstdint>
#include <string>

#include "hostkernel/owned_bitmap.h"
#include "module/entry_points.h"
#include "module/requests.h"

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

// Page number of path loaded with fltLoad into a host bitmap: fltLoad's answer and the bitmap
// as it left it (zero when it filled none), released when this goes out of scope.
class LoadedBitmap {
 public:
  LoadedBitmap(const std::string& path, std::int32_t number) {
    LoadRequest request = MakeLoadRequest(path, bitmap_.get(), number);
    status_ = fltLoad(&request);
  }

  std::int32_t status() const { return status_; }
  const HostBitmap& bitmap() const { return *bitmap_; }

 private:
  hostkernel::OwnedBitmap bitmap_;
  std::int32_t status_ = 0;
};

}  // namespace faxtest
