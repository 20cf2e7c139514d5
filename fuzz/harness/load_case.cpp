/*
 * Loads one page through fltLoad and checks the bitmap against the width and height in the header
 * RawChain says was reached. With no first page, the load must return -9 and leave the bitmap
 * without pixels. Otherwise CheckLoadedBitmap accepts a clean load, a damaged one with plausible
 * damage figures, or a refusal by the codec.
 */
#include <algorithm>

#include "cases.h"
#include "hostkernel/fault_injection.h"
#include "hostkernel/owned_bitmap.h"
#include "module/entry_points.h"
#include "raw_chain.h"
#include "support/load_request.h"

namespace faxfuzz {
namespace {

// Statuses of the fax codec library that a load may return for data it cannot decode.
constexpr std::int32_t kCodecDamagedData = -1001;
constexpr std::int32_t kCodecBadRequest = -1002;

std::string CheckLoadedBitmap(std::int32_t status, const HostBitmap& bitmap, std::int32_t width,
                              std::int32_t height) {
  if (status == kCodecBadRequest) return {};  // geometry the codec refuses, nothing loaded
  if (status != 1 && status != kCodecDamagedData) return "fltLoad returned an undocumented status";
  if (bitmap.width != width || bitmap.height != height)
    return "the loaded bitmap's geometry differs from the page header";
  if (bitmap.pixels == nullptr) return "a loaded bitmap has no pixels";
  // The stride must hold every pixel, a partial last byte included: width 1729 needs 217 bytes.
  if (bitmap.rowStride < (width + 7) / 8) return "the loaded bitmap's rows are too short";
  if (status == 1 && bitmap.damagedRows != 0) return "a clean load reports damaged rows";
  // The damaged stretch must fit in the page: with height 100 and first damaged row 90, at most 10
  // rows. The earlier tests keep firstDamagedRow between 0 and height - 1, so the subtraction
  // cannot overflow.
  if (status == kCodecDamagedData &&
      (bitmap.damagedRows <= 0 || bitmap.firstDamagedRow < 0 || bitmap.firstDamagedRow >= height ||
       bitmap.damagedRows > height - bitmap.firstDamagedRow))
    return "a damaged load reports impossible damaged rows";
  return {};
}

}  // namespace

std::string CheckLoad(const Bytes& file) {
  const std::string path = ScratchPath("load.fax");
  if (!WriteWhole(path, file)) return {};
  const std::vector<RawPage> chain = RawChain(file);
  const auto wanted = static_cast<std::int32_t>(1 + file.size() % 3);

  hostkernel::OwnedBitmap bitmap;
  LoadRequest request = faxtest::MakeLoadRequest(path, bitmap.get(), wanted);
  const std::int32_t status = fltLoad(&request);

  std::string finding;
  if (chain.empty()) {
    if (status != -9)
      finding = "fltLoad accepted a file without a valid first header";
    else if (bitmap->pixels != nullptr)
      finding = "fltLoad filled a bitmap on failure";
  } else {
    // A page number past the end loads the last page: page 3 of a two-page chain is checked
    // against page 2's header.
    const std::size_t reached =
        std::min<std::size_t>(static_cast<std::size_t>(wanted), chain.size());
    const std::uint32_t position = chain[reached - 1].position;
    finding = CheckLoadedBitmap(status, *bitmap, RawLe16(file, position + 3),
                                RawLe16(file, position + 5));
  }
  bitmap.Release();  // before the check that nothing is left allocated
  if (finding.empty() && hostkernel::OpenHandleCount() != 0) finding = "a handle was left open";
  if (finding.empty() && hostkernel::LiveAllocationCount() != 0)
    finding = "working memory was left allocated";
  return finding;
}

}  // namespace faxfuzz
