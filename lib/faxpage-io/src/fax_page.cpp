/*
 * Turns the rows of an image into a one-bit page that fits a fax. Begin settles the size through
 * FaxGeometryOf, checks the limits and allocates; rows then come through BitRow or GreyRow, are
 * written straight into the page's storage, or stay behind as a row run, and TakePage hands over
 * the result. Rows that are grey or resampled pass through the binarizer on their way. These paths
 * share row_, the count of page rows accounted for: it says where the next row goes and which ones
 * TakePage must still whiten. NextFaxPage drives this for an ImageReader, FaxPageOf for pixels in
 * memory.
 */
#include "faxpage-io/fax_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace faxpage::io {
namespace {

// Zero stays zero, so an empty image is still seen as empty later; other sizes end up within 1 to
// 1e9, which keeps thin images from vanishing (1 * 0.2 rounds to 0, giving 1) and the cast to int
// in range.
int Scaled(int size, double factor) {
  if (size == 0) return 0;
  return static_cast<int>(std::max(1.0, std::min(1e9, std::round(size * factor))));
}

// Narrows a page wider than a fax page to its width, the height in proportion.
void FitFaxWidth(FaxGeometry* page) {
  if (page->width <= kFaxPageWidth) return;
  page->height = Scaled(page->height, static_cast<double>(kFaxPageWidth) / page->width);
  page->width = kFaxPageWidth;
  page->resampled = true;
}

// Clears the bits past width in rows [first, end) of rows, stride bytes apart.
void ClearRowsPastWidth(std::uint8_t* rows, int width, int stride, int first, int end) {
  // With width 10 and stride 4, bytes is 2: the mask 0xC0 keeps two pixels of the second byte, and
  // memset clears the other two bytes. Width 16 with stride 2 has nothing to clear.
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  const auto step = static_cast<std::size_t>(stride);
  if (bytes == 0 || (width % 8 == 0 && bytes == step)) return;
  for (int y = first; y < end; ++y) {
    std::uint8_t* row = rows + static_cast<std::size_t>(y) * step;
    if (width % 8 != 0) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    std::memset(row + bytes, 0, step - bytes);
  }
}

// The page as a bitmap of the faxpage library, at the image's own width: the library widens it
// to a width a page records when it encodes it (WidenToPageWidth), in place, since the maker
// leaves its rows room for that.
Bitmap FaxBitmapOf(BitImage page, std::string* error) {
  if (page.width == 0 || page.height == 0) {
    *error = "the image is empty";
    return {};
  }
  Bitmap bitmap;
  bitmap.width = page.width;
  bitmap.height = page.height;
  bitmap.stride = static_cast<std::size_t>(page.stride);
  bitmap.xDpi = page.resolution.x;
  bitmap.yDpi = page.resolution.y;
  bitmap.bits = std::move(page.rows);
  return bitmap;
}

}  // namespace

RenderOptions RenderOptionsFor(const FaxPageOptions& options) {
  RenderOptions render;
  render.resolution = {kFaxXResolution, options.fine ? kFineYResolution : kStandardYResolution};
  render.maxWidth = kFaxPageWidth;
  return render;
}

bool IsFaxResolution(Resolution r) {
  return r.x >= 200 && r.x <= 208 && ((r.y >= 96 && r.y <= 100) || (r.y >= 192 && r.y <= 200));
}

// An empty answer means the resolution is believable or not recorded at all; one axis out of range
// is enough for a warning. FaxGeometryOf uses this as its test and Begin keeps the text, so the
// two cannot disagree.
std::string ImplausibleResolution(Resolution recorded) {
  const auto believable = [](int dpi) { return dpi >= kLeastResolution && dpi <= kMostResolution; };
  if (!recorded.known() || (believable(recorded.x) && believable(recorded.y))) return {};
  return "the image records " + std::to_string(recorded.x) + " x " + std::to_string(recorded.y) +
         " dpi, which no scanner or screen uses (" + std::to_string(kLeastResolution) + " to " +
         std::to_string(kMostResolution) + "): it is taken at its pixels";
}

FaxGeometry FaxGeometryOf(const PageLayout& layout, const FaxPageOptions& options) {
  // A resolution not believed counts as none.
  const Resolution recorded =
      ImplausibleResolution(layout.resolution).empty() ? layout.resolution : Resolution{};
  const int rowsPerInch = options.fine ? kFineYResolution : kStandardYResolution;
  FaxGeometry page{layout.width, layout.height, {kFaxXResolution, rowsPerInch}, false};
  if (IsFaxResolution(recorded)) {
    // IsFaxResolution admits only 96 to 100 or 192 to 200 here, so 150 just tells the two bands
    // apart. The pixels are kept whatever options.fine asks for.
    page.resolution.y = recorded.y < 150 ? kStandardYResolution : kFineYResolution;
    return page;
  }
  if (!options.scale) {
    // The pixels stay; the page is fine or standard as the image's pixels are tall.
    if (recorded.known()) {
      // Pixels at least twice as tall as wide make a standard page: 300 x 150 compares 300 > 300
      // and is standard, 300 x 300 compares 600 > 300 and is fine. This path skips FitFaxWidth, so
      // Begin may refuse a wide image.
      page.resolution.y = 2 * recorded.y > recorded.x ? kFineYResolution : kStandardYResolution;
    }
    return page;
  }
  if (recorded.known() &&
      (recorded.x >= kLeastScanResolution || recorded.y >= kLeastScanResolution)) {
    page.width = Scaled(layout.width, static_cast<double>(kFaxXResolution) / recorded.x);
    page.height = Scaled(layout.height, static_cast<double>(rowsPerInch) / recorded.y);
    page.resampled = page.width != layout.width || page.height != layout.height;
  }
  // Also reached by images with no resolution or a low one, which keep their pixels unless they
  // are too wide.
  FitFaxWidth(&page);
  return page;
}

bool FaxPageMaker::Begin(const PageLayout& layout, std::string* error) {
  layout_ = layout;
  const FaxGeometry page = FaxGeometryOf(layout, options_);
  warning_ = ImplausibleResolution(layout.resolution);
  // The width rounded up to a multiple of kFaxWidthStep, in 64 bits so that the addition cannot
  // overflow. The stride is taken from it, leaving each row room to be widened in place.
  const std::int64_t widened =
      (static_cast<std::int64_t>(page.width) + kFaxWidthStep - 1) / kFaxWidthStep * kFaxWidthStep;
  // Tested before anything is allocated, so an oversized image costs no memory.
  if (widened > kMaxFaxWidth || page.height > kMaxFaxHeight) {
    *error = "the image is " + std::to_string(layout.width) + " x " +
             std::to_string(layout.height) + " pixels";
    if (page.resampled) {
      *error += ", " + std::to_string(page.width) + " x " + std::to_string(page.height) +
                " at the fax resolution";
    }
    *error += "; a fax page holds at most " + std::to_string(kMaxFaxWidth) + " x " +
              std::to_string(kMaxFaxHeight);
    return false;
  }
  try {
    // Rows are cleared as they are written (NextRow), or written whole (RowStorage).
    page_ = BitImage{};
    page_.width = page.width;
    page_.height = page.height;
    page_.stride = static_cast<int>(widened / kFaxWidthStep * (kFaxWidthStep / 8));
    // Reuses the caller's buffer. resize keeps the old bytes, so whatever fills a row must also
    // overwrite or clear the rest of its stride.
    page_.rows = std::move(storage_);
    page_.rows.resize(static_cast<std::size_t>(page_.stride) *
                      static_cast<std::size_t>(page.height));
    page_.resolution = page.resolution;
    row_ = 0;
    if (page.resampled && layout.width > 0 && layout.height > 0) {
      resampler_.emplace(layout.width, layout.height, page.width, page.height);
      if (layout.bilevel) grey_.resize(static_cast<std::size_t>(layout.width));
    }
    // A bilevel image that is resampled becomes grey on the way and needs the binarizer too; one
    // kept at its size is copied as bits.
    if (page.resampled || !layout.bilevel) binarizer_.emplace(page.width, options_.binarize);
  } catch (const std::bad_alloc&) {
    page_ = BitImage{};
    *error = "not enough memory";
    return false;
  }
  return true;
}

// Callers check row_ against the height first; this only clears the row and counts it.
std::uint8_t* FaxPageMaker::NextRow() {
  std::uint8_t* row = page_.Row(row_++);
  // A page 0 pixels wide has rows of no bytes, and maybe no storage at all.
  if (page_.stride > 0) std::memset(row, 0, static_cast<std::size_t>(page_.stride));
  return row;
}

// Rows beyond the page's height are dropped, so a surplus cannot write past the storage.
void FaxPageMaker::Binarized(const std::uint8_t* grey) {
  if (row_ < page_.height) binarizer_->Row(grey, NextRow());
}

void FaxPageMaker::ClearPastWidth(int first, int end) {
  ClearRowsPastWidth(page_.rows.data(), page_.width, page_.stride, first, end);
}

// Direct storage is offered only when the source rows already have the page's layout: no
// resampling, no binarizing, no row written yet and the same stride. RowsStored must follow once
// the rows are in, or TakePage would whiten them.
std::uint8_t* FaxPageMaker::RowStorage(std::size_t rowBytes) {
  if (resampler_ || binarizer_ || row_ != 0 || page_.height == 0 || page_.width == 0 ||
      rowBytes != static_cast<std::size_t>(page_.stride)) {
    return nullptr;
  }
  return page_.rows.data();
}

void FaxPageMaker::RowsStored() {
  row_ = page_.height;
  ClearPastWidth(0, page_.height);
}

// The height is tested first because the remainder divides by it. A run of 86400 bytes over 400
// rows has 216 a row and is taken only if the stride is 216. Setting row_ to the height stops
// TakePage from whitening rows, so the page's bytes mean nothing until the run is read into them.
bool FaxPageMaker::TakeRowRun(const RowRun& run) {
  if (!takeRowRuns_ || page_.height <= 0 ||
      run.size % static_cast<std::size_t>(page_.height) != 0 ||
      RowStorage(run.size / static_cast<std::size_t>(page_.height)) == nullptr) {
    return false;
  }
  run_ = run;
  row_ = page_.height;
  return true;
}

// A null run drops any run that was taken. The page is moved out, so another one needs a new
// Begin.
BitImage FaxPageMaker::TakePage(std::optional<RowRun>* run) {
  if (run != nullptr) *run = std::move(run_);
  run_.reset();
  // Rows a reader did not deliver are white.
  if (page_.stride > 0) {
    for (; row_ < page_.height; ++row_) {
      std::memset(page_.Row(row_), 0, static_cast<std::size_t>(page_.stride));
    }
  }
  return std::move(page_);
}

void FaxPageMaker::BitRow(const std::uint8_t* row) {
  if (resampler_) {
    for (int x = 0; x < layout_.width; ++x) {
      // A set bit is black, which is 0 in grey; the leftmost pixel is the byte's highest bit.
      grey_[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    resampler_->Push(grey_.data(), [this](const std::uint8_t* grey) { Binarized(grey); });
    return;
  }
  const std::size_t bytes = (static_cast<std::size_t>(page_.width) + 7) / 8;
  if (row_ >= page_.height || bytes == 0) return;
  std::memcpy(page_.Row(row_), row, bytes);
  // Bits past the image's last pixel are white.
  ClearPastWidth(row_, row_ + 1);
  ++row_;
}

void FaxPageMaker::GreyRow(const std::uint8_t* row) {
  if (resampler_) {
    resampler_->Push(row, [this](const std::uint8_t* grey) { Binarized(grey); });
  } else {
    Binarized(row);
  }
}

// stride must be that of the page the run was taken for, as the row count is worked out from it.
// The clearing that RowsStored does for direct storage happens here for a run.
bool ReadPageRows(const RowRun& run, int width, int stride, std::uint8_t* rows,
                  std::string* error) {
  if (!ReadRowRun(run, rows, error)) return false;
  const std::size_t height = stride > 0 ? run.size / static_cast<std::size_t>(stride) : 0;
  ClearRowsPastWidth(rows, width, stride, 0, static_cast<int>(height));
  return true;
}

// storage is given up to the maker: it comes back as the bitmap's bits on success and is freed
// otherwise. A page with no pixels turns into kFailed, with the error set by FaxBitmapOf.
ReadStep NextFaxPage(ImageReader& reader, const FaxPageOptions& options,
                     std::vector<std::uint8_t> storage, bool leaveRows, FaxPageRead* page,
                     std::string* error) {
  try {
    FaxPageMaker maker(options, std::move(storage), leaveRows);
    const ReadStep step = reader.Next(maker, error);
    if (step != ReadStep::kPage) return step;
    BitImage image = maker.TakePage(&page->rows);
    page->warning = maker.warning();
    page->bitmap = FaxBitmapOf(std::move(image), error);
    return page->bitmap.width > 0 ? step : ReadStep::kFailed;
  } catch (const std::bad_alloc&) {
    *error = "not enough memory";
    return ReadStep::kFailed;
  }
}

// Failure shows as an empty bitmap with error set. The warning is stored before the rows are read,
// so it is there even if the image proves empty.
Bitmap FaxPageOf(const ImageRows& image, const FaxPageOptions& options, std::string* error,
                 std::string* warning) {
  try {
    FaxPageMaker maker(options);
    const PageLayout layout{image.width, image.height, image.resolution, image.bilevel};
    if (!maker.Begin(layout, error)) return {};
    if (warning != nullptr) *warning = maker.warning();
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
      if (image.bilevel)
        maker.BitRow(row);
      else
        maker.GreyRow(row);
    }
    return FaxBitmapOf(maker.TakePage(), error);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory";
    return {};
  }
}

}  // namespace faxpage::io
