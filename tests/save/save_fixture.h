// Shared pieces of the save suites: the thumbnail a page should carry (computed here from the
// pixels, independently of the module's routine) and readers for what a save left on disk. Host
// bitmaps made from test pages and save requests come from support/ with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/page_header.h"
#include "module/requests.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/page_bitmap.h"
#include "support/save_request.h"

namespace faxtest {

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

// The names the save suites use, brought into their own namespace.
namespace savetest {

using faxtest::BitPage;
using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::PageRecipe;
using faxtest::ReadChain;
using faxtest::SavedPage;
using faxtest::SourceBitmap;
using faxtest::TempDir;

}  // namespace savetest
