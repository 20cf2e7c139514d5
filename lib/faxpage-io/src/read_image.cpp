/*
 * Gathers the rows an image reader delivers into 8-bit grey pages in memory, with a fresh sink for
 * each page, until the reader reports its end or a failure.
 */
#include "faxpage-io/read_image.h"

#include <algorithm>
#include <new>

namespace faxpage::io {

bool GreyPageSink::Begin(const PageLayout& layout, std::string* error) {
  try {
    page_ = GrayImage{};
    page_.width = layout.width;
    page_.height = layout.height;
    page_.resolution = layout.resolution;
    page_.bilevelSource = layout.bilevel;
    // White to start with: BitRow writes only the black pixels, and rows that are not delivered
    // stay white.
    page_.pixels.assign(static_cast<std::size_t>(layout.width) * layout.height, 255);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory";
    return false;
  }
  row_ = 0;
  return true;
}

void GreyPageSink::BitRow(const std::uint8_t* row) {
  if (row_ >= page_.height) return;
  std::uint8_t* out = page_.Row(row_++);
  for (int x = 0; x < page_.width; ++x) {
    // The leftmost pixel is the top bit: x = 10 tests bit 5 of row[1].
    if ((row[x / 8] >> (7 - x % 8)) & 1) out[x] = 0;
  }
}

void GreyPageSink::GreyRow(const std::uint8_t* row) {
  if (row_ >= page_.height) return;
  std::copy_n(row, page_.width, page_.Row(row_++));
}

// Pages read before a failure stay in *pages, even though the result is false.
bool ReadImageFile(const std::string& path, std::vector<GrayImage>* pages, std::string* error,
                   const RenderOptions& render) {
  const auto reader = OpenImage(path, render, error);
  if (!reader) return false;
  while (true) {
    GreyPageSink sink;
    switch (reader->Next(sink, error)) {
      case ReadStep::kPage:
        pages->push_back(sink.TakePage());
        break;
      case ReadStep::kEnd:
        return true;
      case ReadStep::kFailed:
        return false;
    }
  }
}

}  // namespace faxpage::io
