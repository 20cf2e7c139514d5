/*
 * Ties host pixel storage to object lifetime; moves leave the source an empty record, so one owner
 * releases it.
 */
#include "faxhost/bitmap.h"

#include <utility>

#include "hostkernel/bitmap_services.h"

namespace faxhost {

Bitmap::Bitmap() : record_{} {
  record_.firstDamagedRow = -1;
}

Bitmap::~Bitmap() {
  hostBitmapRelease(&record_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : record_(other.record_) {
  other.record_ = HostBitmap{};
  other.record_.firstDamagedRow = -1;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    // The old storage must go first, since overwriting the record loses its only reference here.
    hostBitmapRelease(&record_);
    record_ = std::exchange(other.record_, HostBitmap{});
    other.record_.firstDamagedRow = -1;
  }
  return *this;
}

bool Bitmap::Allocate(int width, int height) {
  return hostBitmapAllocate(&record_, width, height) == 1;
}

}  // namespace faxhost
