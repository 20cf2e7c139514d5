// An owned host bitmap: a HostBitmap record whose pixel storage comes from the host's bitmap
// services and is released when the Bitmap goes away, on every path.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"

namespace faxhost {

class Bitmap {
 public:
  // An empty bitmap (0 x 0, no storage), ready to be filled by a load.
  Bitmap();
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Gives the bitmap all-white 1-bit storage of width x height pixels. False when the
  // geometry is impossible or the memory cannot be had; the bitmap is then empty.
  bool Allocate(int width, int height);

  int width() const { return record_.width; }
  int height() const { return record_.height; }
  int stride() const { return record_.rowStride; }
  int xResolution() const { return record_.xResolution; }
  int yResolution() const { return record_.yResolution; }
  void SetResolution(int x, int y) {
    record_.xResolution = x;
    record_.yResolution = y;
  }
  // Rows the last load could not decode and the first of them (-1 when none).
  int damagedRows() const { return record_.damagedRows; }
  int firstDamagedRow() const { return record_.firstDamagedRow; }

  // Packed pixels of row y, most significant bit first, 1 = black.
  std::uint8_t* Row(int y) { return record_.pixels + static_cast<std::ptrdiff_t>(y) * stride(); }
  const std::uint8_t* Row(int y) const {
    return record_.pixels + static_cast<std::ptrdiff_t>(y) * stride();
  }

  // The record itself, for the entry points.
  HostBitmap* record() { return &record_; }
  const HostBitmap* record() const { return &record_; }

 private:
  HostBitmap record_;
};

}  // namespace faxhost
