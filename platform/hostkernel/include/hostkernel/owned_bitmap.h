// A host bitmap record whose pixel storage comes from the host's bitmap services and goes back
// to them when it goes out of scope: the one owner of bitmap storage for host programs and
// tests.
#pragma once

#include <cstdint>

#include "host/bitmap_services.h"
#include "host/host_bitmap.h"

namespace hostkernel {

class OwnedBitmap {
 public:
  // Empty (every field 0, no storage), as a host hands a bitmap to fltLoad to be filled.
  OwnedBitmap() = default;
  ~OwnedBitmap() { hostBitmapRelease(&bitmap_); }
  OwnedBitmap(const OwnedBitmap&) = delete;
  OwnedBitmap& operator=(const OwnedBitmap&) = delete;

  // Gives the bitmap all-white storage for width x height pixels (releasing any it had); false
  // when the geometry is negative or the services have no memory for it.
  bool Allocate(std::int32_t width, std::int32_t height) {
    return hostBitmapAllocate(&bitmap_, width, height) == 1;
  }
  // Gives the storage back now, leaving the bitmap 0 x 0.
  void Release() { hostBitmapRelease(&bitmap_); }

  HostBitmap* get() { return &bitmap_; }
  const HostBitmap* get() const { return &bitmap_; }
  HostBitmap& operator*() { return bitmap_; }
  const HostBitmap& operator*() const { return bitmap_; }
  HostBitmap* operator->() { return &bitmap_; }
  const HostBitmap* operator->() const { return &bitmap_; }

 private:
  HostBitmap bitmap_{};
};

}  // namespace hostkernel
