// Bitmap storage: white, padded rows, and refusal of impossible geometry.
#include "host/bitmap_services.h"

#include <gtest/gtest.h>

namespace {

TEST(BitmapServices, AllocatesWhitePaddedRows) {
  HostBitmap bitmap{};
  ASSERT_EQ(hostBitmapAllocate(&bitmap, 1728, 3), 1);
  EXPECT_EQ(bitmap.width, 1728);
  EXPECT_EQ(bitmap.height, 3);
  EXPECT_EQ(bitmap.bitsPerPixel, 1);
  // 1728 pixels fill 216 bytes exactly. The 65 pixels below need 9 bytes and get 16, so rows are
  // padded to 8 bytes; padding to 4 would give 12.
  EXPECT_EQ(bitmap.rowStride, 216);
  for (int i = 0; i < bitmap.rowStride * bitmap.height; ++i) ASSERT_EQ(bitmap.pixels[i], 0);
  ASSERT_EQ(hostBitmapAllocate(&bitmap, 65, 1), 1);
  EXPECT_EQ(bitmap.rowStride, 16);
  hostBitmapRelease(&bitmap);
  EXPECT_EQ(bitmap.pixels, nullptr);
  // A second release must do no harm, since pixels is already null.
  hostBitmapRelease(&bitmap);
}

TEST(BitmapServices, RefusesNegativeGeometry) {
  HostBitmap bitmap{};
  EXPECT_EQ(hostBitmapAllocate(&bitmap, -1, 5), 0);
  EXPECT_EQ(bitmap.pixels, nullptr);
  // An empty bitmap is valid, unlike a negative size, and is released like any other.
  EXPECT_EQ(hostBitmapAllocate(&bitmap, 0, 0), 1);
  hostBitmapRelease(&bitmap);
}

}  // namespace
