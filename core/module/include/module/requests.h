// The host records that the four entry points receive. The host addresses them by the byte
// offsets of a 32-bit host; each struct places its fields exactly there on a 32-bit target
// (the padding arrays are sized for 4-byte pointers), and only the listed fields are read or
// written by the module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/format_codes.h"
#include "host/call.h"
#include "host/host_bitmap.h"
#include "host/host_kernel.h"

// Host options record; only bit 0 of the byte at 0x484 is read (count the pages).
struct HostOptions {
  std::uint8_t reserved000[0x484];
  std::uint8_t infoFlags;  // 0x484: bit 0 asks fltInfo for the total number of pages
  std::uint8_t reserved485[3];
};
inline constexpr std::uint8_t kHostOptionCountPages = 0x01;

// What fltInfo fills in about one page. Fields not listed keep what the host put there.
struct FileInfo {
  std::int32_t format;  // 0x00: kFormatGroup3 or kFormatGroup4
  std::uint8_t reserved04[0x14 - 0x04];
  std::int32_t width;         // 0x14
  std::int32_t height;        // 0x18
  std::int32_t bitsPerPixel;  // 0x1C
  std::uint8_t reserved20[0x24 - 0x20];
  std::uint32_t imageSize;   // 0x24: bytes of the image with rows padded to 4 bytes
  char compressionName[20];  // 0x28: zero-terminated
  std::int32_t field3C;      // 0x3C: 0 when bit 0 of the page flags is set, else 2
  std::int32_t field40;      // 0x40: 0 when bit 1 of the page flags is set, else 1
  std::int32_t pageNumber;   // 0x44: the page described
  std::int32_t pageTotal;    // 0x48: pages in the file, when asked for
  std::int32_t xResolution;  // 0x4C
  std::int32_t yResolution;  // 0x50
  std::uint32_t hostFlags;   // 0x54: fltInfo sets bit 0x40
};
inline constexpr std::uint32_t kFileInfoFlagFilled = 0x40;

// fltInfo's request: a file the host opened, the page wanted and where to put the answer.
struct InfoRequest {
  std::uint8_t reserved00[0x04];
  FileHandle handle;  // 0x04: open file, left open and positioned anywhere
  FileInfo* info;     // 0x08
  std::uint8_t reserved0C[0x20 - 0x0C];
  std::int32_t pageNumber;  // 0x20: 1-based; beyond the end means the last page
  std::uint8_t reserved24[0x2C - 0x24];
  const HostOptions* options;  // 0x2C: may be null
};

// fltLoad's request: which page of which file goes into which bitmap.
struct LoadRequest {
  const char* fileName;  // 0x00
  HostBitmap* bitmap;    // 0x04: destination
  std::int32_t value08;  // 0x08: passed to the codec
  std::int32_t value0C;  // 0x0C: passed to the codec
  std::uint8_t reserved10[0x24 - 0x10];
  std::int32_t pageNumber;  // 0x24: 1-based
  std::uint8_t reserved28[0x5C - 0x28];
  std::int32_t value5C;  // 0x5C: passed to the codec
};

// fltSave's request: a 1-bit bitmap to store as a new file or as a page appended to one.
struct SaveRequest {
  const char* fileName;       // 0x00
  const HostBitmap* bitmap;   // 0x04: source
  std::int32_t bitsPerPixel;  // 0x08: only 1 is accepted
  std::int32_t format;        // 0x0C: kFormatGroup4, anything else Group 3
  std::uint32_t flags10;      // 0x10: bit 0x4 appends; the whole word goes to the codec
  std::int32_t value14;       // 0x14: passed to the codec
  std::int32_t value18;       // 0x18: passed to the codec
  std::uint8_t reserved1C[0x38 - 0x1C];
  std::uint32_t flags38;  // 0x38: bit 0x400 or 0x800 appends
  std::uint8_t reserved3C[0x40 - 0x3C];
  std::int32_t value40;  // 0x40: greater than 1 appends
};
inline constexpr std::uint32_t kSaveFlag10Append = 0x4;
inline constexpr std::uint32_t kSaveFlag38Append = 0x400 | 0x800;

// fltDeletePage's request.
struct DeleteRequest {
  const char* fileName;     // 0x00: may be null
  std::int32_t pageNumber;  // 0x04: 1-based; -1 the last page
};

#if HOST_RECORDS_32BIT
static_assert(offsetof(HostOptions, infoFlags) == 0x484);
static_assert(offsetof(FileInfo, format) == 0x00);
static_assert(offsetof(FileInfo, width) == 0x14);
static_assert(offsetof(FileInfo, height) == 0x18);
static_assert(offsetof(FileInfo, bitsPerPixel) == 0x1C);
static_assert(offsetof(FileInfo, imageSize) == 0x24);
static_assert(offsetof(FileInfo, compressionName) == 0x28);
static_assert(offsetof(FileInfo, field3C) == 0x3C);
static_assert(offsetof(FileInfo, field40) == 0x40);
static_assert(offsetof(FileInfo, pageNumber) == 0x44);
static_assert(offsetof(FileInfo, pageTotal) == 0x48);
static_assert(offsetof(FileInfo, xResolution) == 0x4C);
static_assert(offsetof(FileInfo, yResolution) == 0x50);
static_assert(offsetof(FileInfo, hostFlags) == 0x54);
static_assert(offsetof(InfoRequest, handle) == 0x04);
static_assert(offsetof(InfoRequest, info) == 0x08);
static_assert(offsetof(InfoRequest, pageNumber) == 0x20);
static_assert(offsetof(InfoRequest, options) == 0x2C);
static_assert(offsetof(LoadRequest, fileName) == 0x00);
static_assert(offsetof(LoadRequest, bitmap) == 0x04);
static_assert(offsetof(LoadRequest, value08) == 0x08);
static_assert(offsetof(LoadRequest, value0C) == 0x0C);
static_assert(offsetof(LoadRequest, pageNumber) == 0x24);
static_assert(offsetof(LoadRequest, value5C) == 0x5C);
static_assert(offsetof(SaveRequest, fileName) == 0x00);
static_assert(offsetof(SaveRequest, bitmap) == 0x04);
static_assert(offsetof(SaveRequest, bitsPerPixel) == 0x08);
static_assert(offsetof(SaveRequest, format) == 0x0C);
static_assert(offsetof(SaveRequest, flags10) == 0x10);
static_assert(offsetof(SaveRequest, value14) == 0x14);
static_assert(offsetof(SaveRequest, value18) == 0x18);
static_assert(offsetof(SaveRequest, flags38) == 0x38);
static_assert(offsetof(SaveRequest, value40) == 0x40);
static_assert(offsetof(DeleteRequest, fileName) == 0x00);
static_assert(offsetof(DeleteRequest, pageNumber) == 0x04);
#endif
