// Encoding and decoding in memory, over the fax codec's memory facade and the page format's
// thumbnail reduction.
#include "faxpage/codec.h"

#include <algorithm>
#include <cstring>

#include "faxcodec/memory_codec.h"
#include "faxpage/error.h"
#include "format/thumbnail.h"

namespace faxpage {
namespace {

constexpr int kLargestDimension = 65535;  // what a page header can record

faxcodec::PageCoding CodecCoding(Coding coding) {
  return coding == Coding::kGroup4 ? faxcodec::PageCoding::kGroup4 : faxcodec::PageCoding::kGroup3;
}

}  // namespace

// Only the thumbnail fields of page are written. recordedWidth may be smaller than image.width:
// Encode passes the width it rounded down, so the thumbnail covers the same columns as the coded
// data.
void ReduceThumbnail(const Bitmap& image, int recordedWidth, EncodedPage& page) {
  // One thumbnail column per 16 pixels of the recorded width, one row per 16 rows.
  const ThumbnailSize size = ThumbnailSizeOf(recordedWidth, image.height);
  const std::uint32_t width = size.width;
  const std::uint32_t height = size.height;
  const std::uint32_t rowBytes = size.rowBytes;
  std::vector<std::int32_t> blockSums(width, 0);
  std::vector<std::int32_t> errorRow(width + 2, 0);
  // Unmarked throughout, so rows never completed are stored white.
  std::vector<std::uint8_t> thumbnail(std::size_t{height} * rowBytes, 0xFF);
  ThumbnailState state{blockSums.data(),
                       errorRow.data(),
                       thumbnail.data(),
                       static_cast<std::int32_t>(rowBytes),
                       static_cast<std::int32_t>(width),
                       static_cast<std::int32_t>(height),
                       0,
                       0};
  // A size with no columns or no rows leaves the buffers empty, so no row may be added to them.
  if (width > 0 && height > 0)
    for (int y = 0; y < image.height; ++y) AddThumbnailRow(state, image.row(y));

  // Stored rows are cut to an even length of at most 254 bytes; at most 255 rows are stored.
  const std::uint32_t storedRowBytes = size.storedRowBytes;
  const std::uint32_t storedRows = size.storedRows;
  // The casts lose nothing, because the stored sizes are capped at 254 and 255.
  page.thumbRowBytes = static_cast<std::uint8_t>(storedRowBytes);
  page.thumbRows = static_cast<std::uint8_t>(storedRows);
  page.thumbnail.resize(std::size_t{storedRowBytes} * storedRows);
  if (storedRowBytes == 0) return;
  // Source rows lie rowBytes apart and stored rows storedRowBytes apart, so each is copied alone;
  // bytes past the cut are dropped.
  for (std::uint32_t row = 0; row < storedRows; ++row)
    std::memcpy(page.thumbnail.data() + row * storedRowBytes, thumbnail.data() + row * rowBytes,
                storedRowBytes);
}

// Rounds the width up to a multiple of 16 and makes the added pixels 0 bits. Encode rounds down
// instead, so widening first keeps the rightmost columns. An empty, oversized or badly stored
// image is left as it is, without an error.
void WidenToPageWidth(Bitmap& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > kLargestDimension ||
      image.stride < (static_cast<std::size_t>(image.width) + 7) / 8 ||
      image.bits.size() < image.stride * static_cast<std::size_t>(image.height))
    return;
  const auto oldWidth = static_cast<std::size_t>(image.width);
  // A width of 1729 becomes 1744, and rowBytes 218.
  const std::size_t width = (oldWidth + 15) / 16 * 16;
  const std::size_t rowBytes = width / 8;
  const auto rows = static_cast<std::size_t>(image.height);
  // Rows are moved only when the stride is too short for the new width; a longer stride stays as
  // it is.
  if (image.stride < rowBytes) {
    std::vector<std::uint8_t> bits(rowBytes * rows, 0);
    const std::size_t used = (oldWidth + 7) / 8;
    for (std::size_t y = 0; y < rows; ++y)
      std::memcpy(bits.data() + y * rowBytes, image.bits.data() + y * image.stride, used);
    image.bits = std::move(bits);
    image.stride = rowBytes;
  }
  // The bits of a last, partly used byte right of the old width, then the whole bytes up to
  // the new one.
  const std::size_t partial = oldWidth / 8;
  const unsigned keep = oldWidth % 8;
  // For width 1729, partial is 216 and keep is 1, so the mask is 0x80: the one old pixel in byte
  // 216 survives, and byte 217 is cleared whole.
  const auto mask = static_cast<std::uint8_t>(0xFF00u >> keep);
  const std::size_t clearFrom = partial + (keep != 0 ? 1 : 0);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = image.bits.data() + y * image.stride;
    // With keep 0 there is no shared byte: the mask would be 0, and row[partial] may already lie
    // beyond the row.
    if (keep != 0) row[partial] &= mask;
    if (rowBytes > clearFrom) std::memset(row + clearFrom, 0, rowBytes - clearFrom);
  }
  image.width = static_cast<int>(width);
}

EncodedPage Encode(const Bitmap& image, Coding coding) {
  if (image.width < 0 || image.height < 0 || image.width > kLargestDimension ||
      image.height > kLargestDimension)
    throw Error(ErrorCode::kBadImage, "the image is larger than a fax page can be (65535 x 65535)");
  // Checked before any coding, since the encoder gets only a bare pointer and a stride.
  if (image.height > 0 && image.width > 0 &&
      (image.stride < (static_cast<std::size_t>(image.width) + 7) / 8 ||
       image.bits.size() < image.stride * static_cast<std::size_t>(image.height)))
    throw Error(ErrorCode::kBadImage, "the image has too little storage for its rows");
  EncodedPage page;
  // Rounds down to a multiple of 16: 1730 gives 1728 and the last two columns are not coded; a
  // width below 16 gives 0.
  page.width = image.width & ~15;
  page.height = image.height;
  page.coding = coding;
  // Fine means more than half as many rows as columns per inch: 204 x 196 is fine (392 > 204), 204
  // x 98 is not (196 < 204). The 64-bit product cannot overflow.
  page.fine = 2 * static_cast<std::int64_t>(image.yDpi) > image.xDpi;
  page.data = faxcodec::EncodeRows(CodecCoding(coding), image.bits.data(), image.stride, page.width,
                                   page.height);
  ReduceThumbnail(image, page.width, page);
  return page;
}

namespace {

// Negative values must stop here, before they are cast to huge sizes; zero passes.
void CheckGeometry(int width, int height) {
  if (width < 0 || width > kLargestDimension || height < 0)
    throw Error(ErrorCode::kBadImage, "impossible page geometry");
}

// Shared by DecodeData and ValidateData, so that both report damage and consumed bytes in the same
// fields.
void TakeReport(const faxcodec::DecodeReport& report, PageVerdict& verdict) {
  verdict.damage.damaged = report.damaged;
  verdict.damage.damagedRows = report.damagedRows;
  verdict.damage.firstDamagedRow = report.firstDamagedRow;
  verdict.bytesConsumed = report.bytesConsumed;
  verdict.group3.twoDimensional = report.twoDimensional;
  verdict.group3.endOfLines = report.endOfLines;
}

}  // namespace

DecodedPage DecodeData(Coding coding, const std::uint8_t* data, std::size_t size, int width,
                       int height, bool fine) {
  CheckGeometry(width, height);
  DecodedPage page;
  page.image.width = width;
  page.image.height = height;
  page.image.stride = faxcodec::DecodeStride(width);
  page.image.yDpi = fine ? kFineYDpi : kStandardYDpi;
  // The rows must have their full size before decoding, which writes straight into them.
  page.image.bits.resize(page.image.stride * static_cast<std::size_t>(height));
  TakeReport(faxcodec::DecodeToRows(CodecCoding(coding), data, size, width, height,
                                    page.image.bits.data(), page.image.stride),
             page);
  return page;
}

// Takes the same geometry check as DecodeData but allocates no image, so it suits callers that
// need only the verdict.
PageVerdict ValidateData(Coding coding, const std::uint8_t* data, std::size_t size, int width,
                         int height) {
  CheckGeometry(width, height);
  PageVerdict verdict;
  TakeReport(faxcodec::ValidateRows(CodecCoding(coding), data, size, width, height), verdict);
  return verdict;
}

}  // namespace faxpage
