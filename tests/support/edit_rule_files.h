// Small fax page files of two real pages (Group 3, then Group 4; both decode whole) whose
// headers make an edit dangerous: each records sizes or offsets under which an append or a
// deletion would write over, cut or leave behind bytes a page that stays is read from. Shared
// by the library's suite and the tool's, which check that the edit is refused and the file
// left byte for byte as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/codec.h"
#include "faxpage/error.h"
#include "support/fax_file_builder.h"
#include "support/test_pages.h"

namespace faxtest {

struct EditRuleFile {
  std::string name;
  Bytes bytes;
  // What appending a page throws; nullopt when appending is safe.
  std::optional<faxpage::ErrorCode> appendRefused;
  std::size_t deleted = 0;  // the page (0-based) whose deletion is refused
  faxpage::ErrorCode deleteRefused = faxpage::ErrorCode::kDamagingMove;
};

// A page of real codes: 64 x 24 random runs, with its thumbnail unless withThumbnail is false.
inline PageRecipe RealPage(faxpage::Coding coding, unsigned seed, bool withThumbnail = true) {
  const BitPage bits = RandomRuns(64, 24, 12, seed);
  faxpage::Bitmap image = faxpage::Bitmap::White(bits.width, bits.height);
  image.bits = bits.rows;
  const faxpage::EncodedPage encoded = faxpage::Encode(image, coding);
  PageRecipe page;
  page.width = static_cast<std::uint16_t>(encoded.width);
  page.height = static_cast<std::uint16_t>(encoded.height);
  page.compression = coding == faxpage::Coding::kGroup4 ? 1 : 0;
  page.data = encoded.data;
  if (withThumbnail) {
    page.thumbRowBytes = encoded.thumbRowBytes;
    page.thumbRows = encoded.thumbRows;
    page.thumbnail = encoded.thumbnail;
  }
  return page;
}

inline std::uint32_t ThumbnailSize(const PageRecipe& page) {
  return std::uint32_t{page.thumbRowBytes} * page.thumbRows;
}

inline std::vector<EditRuleFile> EditRuleFiles() {
  using faxpage::Coding;
  using faxpage::ErrorCode;
  const PageRecipe first = RealPage(Coding::kGroup3, 11);
  const PageRecipe second = RealPage(Coding::kGroup4, 12);
  const auto half = static_cast<std::uint32_t>(second.data.size() / 2);
  const auto dataSize = static_cast<std::uint32_t>(second.data.size());
  std::vector<EditRuleFile> files;
  auto add = [&](const std::string& name, const PageRecipe& last,
                 std::optional<ErrorCode> appendRefused, ErrorCode deleteRefused) {
    files.push_back({name, BuildFaxFile({first, last}), appendRefused, 0, deleteRefused});
  };

  // The extra size is negative: the page's sizes add up to a chain that ends halfway through
  // its data, where an append would go.
  PageRecipe negative = second;
  negative.extraSizeField = 0u - (dataSize - half) - ThumbnailSize(second);
  add("negative extra size", negative, ErrorCode::kDamagingEdit, ErrorCode::kDamagingMove);

  // A data size of almost 4 GiB, and an extra size that wraps the sum around to half the data:
  // the data are read to the end of the file, the chain ends inside them.
  PageRecipe wrapped = second;
  wrapped.dataSizeField = 0xFFFFFF00u;
  wrapped.extraSizeField = half - 0xFFFFFF00u - ThumbnailSize(second);
  add("sizes that wrap into the data", wrapped, ErrorCode::kDamagingEdit, ErrorCode::kDamagingMove);

  // Sizes that wrap to less than a header: the chain cannot go on at all.
  PageRecipe backwards = second;
  backwards.extraSizeField = 0u - dataSize - ThumbnailSize(second) - 64;
  add("sizes that wrap below a header", backwards, ErrorCode::kImpossibleSize,
      ErrorCode::kImpossibleSize);

  // The data size is 10 bytes short: the codes run on past the chain's end.
  PageRecipe overrun = RealPage(Coding::kGroup4, 12, false);
  overrun.dataSizeField = dataSize - 10;
  add("data past the recorded size", overrun, ErrorCode::kDamagingEdit, ErrorCode::kDamagingMove);

  // An extra block of 1 GiB recorded, none there: an append would leave a gap of 1 GiB.
  PageRecipe huge = second;
  huge.extraSizeField = 1u << 30;
  add("huge recorded size on the last page", huge, ErrorCode::kImpossibleSize,
      ErrorCode::kImpossibleSize);

  // Data under a header of no pixels: where their codes end cannot be told.
  PageRecipe flat = second;
  flat.height = 0;
  add("0 rows high over data", flat, ErrorCode::kDamagingEdit, ErrorCode::kDamagingMove);
  PageRecipe narrow = second;
  narrow.width = 0;
  add("0 pixels wide over data", narrow, ErrorCode::kDamagingEdit, ErrorCode::kDamagingMove);

  // Page 1's data offset points at page 2's data (the two pages have the same geometry and
  // coding): appending is safe, deleting page 2 would overwrite what page 1 is read from.
  PageRecipe same = RealPage(Coding::kGroup4, 12);
  Bytes shared = BuildFaxFile({same, same});
  const std::uint32_t secondData =
      PagePositions({same, same})[1] + static_cast<std::uint32_t>(kPageHeaderSize);
  StoreLe32(shared.data() + offsetof(PageHeader, dataOffset), secondData);
  files.push_back(
      {"data offset into the page behind", shared, std::nullopt, 1, ErrorCode::kDamagingEdit});
  return files;
}

}  // namespace faxtest
