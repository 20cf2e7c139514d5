// Decoding compressed bytes the way a host meets them: written to a real file, opened through
// the host's file services and handed to codecLoadPage with a page description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faxcodec/codec_status.h"
#include "host/bitmap_services.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "support/bit_page.h"
#include "support/bit_string.h"
#include "support/fax_file_builder.h"
#include "support/page_bitmap.h"

namespace faxtest {

// What one codecLoadPage call produced.
struct Decoded {
  std::int32_t status = 0;
  std::int32_t damagedRows = 0;
  std::int32_t firstDamagedRow = 0;
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
  BitPage page;  // the bitmap's pixels, rows trimmed to (width + 7) / 8 bytes
};

// A page description as the filter module hands it to the codec.
inline CodecPageDescription Describe(std::int32_t compression, std::int32_t width,
                                     std::int32_t height, std::int32_t dataOffset = 0) {
  return CodecPageDescription{compression, width, height, 1, 204, 196, dataOffset, 9};
}

// Decodes the page that description describes from the file at path.
inline Decoded DecodeFile(const std::string& path, const CodecPageDescription& description) {
  HostFile file(path);
  Decoded decoded;
  HostBitmap bitmap{};
  decoded.status = codecLoadPage(nullptr, file.handle(), &description, 0, &bitmap, 0, 0, 0);
  decoded.damagedRows = bitmap.damagedRows;
  decoded.firstDamagedRow = bitmap.firstDamagedRow;
  decoded.xResolution = bitmap.xResolution;
  decoded.yResolution = bitmap.yResolution;
  if (bitmap.pixels != nullptr) decoded.page = PageOfBitmap(bitmap);
  hostBitmapRelease(&bitmap);
  return decoded;
}

// Writes data to a fresh file in dir and decodes it from offset 0.
inline Decoded DecodeBytes(const TempDir& dir, const Bytes& data, std::int32_t compression,
                           std::int32_t width, std::int32_t height) {
  static int files = 0;
  const std::string path = dir.File("data" + std::to_string(files++));
  WriteBytes(path, data);
  return DecodeFile(path, Describe(compression, width, height));
}

}  // namespace faxtest
