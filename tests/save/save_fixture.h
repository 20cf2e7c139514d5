// Shared pieces of the save suites: host bitmaps made from test pages, save requests, the
// thumbnail a page should carry (computed here from the pixels, independently of the module's
// routine) and readers for what a save left on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter/requests.h"
#include "pagefile/page_header.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"

namespace faxtest {

// A host bitmap holding a copy of a test page, released when it goes out of scope.
class SourceBitmap {
 public:
  explicit SourceBitmap(const BitPage& page, std::int32_t xResolution = 204,
                        std::int32_t yResolution = 196);
  ~SourceBitmap();
  SourceBitmap(const SourceBitmap&) = delete;
  SourceBitmap& operator=(const SourceBitmap&) = delete;

  HostBitmap* get() { return &bitmap_; }

 private:
  HostBitmap bitmap_{};
};

// A save request for bitmap into path: Group 4 when format is 70, no append condition.
SaveRequest MakeSaveRequest(const std::string& path, const HostBitmap* bitmap,
                            std::int32_t format = 70);

// A page of text-like strokes: short horizontal, vertical and diagonal strokes in lines, with
// margins. Deterministic for a given seed.
BitPage StrokePage(int width, int height, unsigned seed = 1);

// The thumbnail of page for a header of recordedWidth x recordedHeight: one row of
// (W + 7) / 8 bytes per complete band of 16 rows, computed as 2-D error diffusion over the
// matrix of block sums. Every band's row, H = recordedHeight / 16 of them.
Bytes ReferenceThumbnail(const BitPage& page, int recordedWidth, int recordedHeight);

// The stored thumbnail a page of recordedWidth x recordedHeight keeps of a full thumbnail:
// its first 255 rows, each cut to an even length of at most 254 bytes.
Bytes StoredPart(const Bytes& thumbnail, int recordedWidth, int recordedHeight);

// Where a save put one page: its header and the byte ranges of its data and thumbnail.
struct SavedPage {
  std::uint32_t position = 0;
  PageHeader header{};
  Bytes data;
  Bytes thumbnail;
};

// The pages of a file's chain, read from its bytes the way the module walks them.
std::vector<SavedPage> ReadChain(const Bytes& file);

}  // namespace faxtest
