// Finding page headers in a damaged file.
#include "header_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "faxpage/codec.h"
#include "faxpage/error.h"
#include "format/page_chain.h"

namespace faxpage {
namespace {

constexpr int kTrialRows = 8;                   // rows a trial decode asks for
constexpr std::uint64_t kBudgetPerByte = 16;    // trial bytes per byte of the file ...
constexpr std::uint64_t kBudgetBase = 4 << 20;  // ... and on top
constexpr std::size_t kSearchChunk = 1 << 20;   // bytes searched per read

// Bytes a trial decode reads: enough for its rows at the header's width however busy they are
// (a row's codes take less than a byte per pixel), at least 32 KiB.
std::uint64_t TrialBytes(const PageHeader& header) {
  const std::uint64_t rowBytes = std::uint64_t{LoadLe16(header.width)} + 16;
  return std::max<std::uint64_t>(32 * 1024, rowBytes * kTrialRows);
}

// Rows of a decode of rows rows that came before the first damaged one.
int RowsBeforeDamage(const PageVerdict& page, int rows) {
  return page.damage.damaged ? std::max(page.damage.firstDamagedRow, 0) : rows;
}

}  // namespace

HeaderSearch::HeaderSearch(const DamagedFile& file)
    : file_(file), budget_(file.size() * kBudgetPerByte + kBudgetBase) {}

bool HeaderSearch::Spend(std::uint64_t bytes) {
  if (bytes > budget_) {
    budgetSpent_ = true;
    return false;
  }
  budget_ -= bytes;
  return true;
}

bool HeaderSearch::FirstRowsDecode(const PageHeader& header, std::uint64_t dataOffset) {
  const std::uint64_t bytes = std::min(TrialBytes(header), file_.size() - dataOffset);
  if (!Spend(bytes)) return true;
  const std::vector<std::uint8_t> data = file_.Read(dataOffset, bytes);
  const int height = std::min<int>(LoadLe16(header.height), kTrialRows);
  const PageVerdict page = ValidateData(IsGroup4(header) ? Coding::kGroup4 : Coding::kGroup3,
                                        data.data(), data.size(), LoadLe16(header.width), height);
  return !page.damage.damaged;
}

int HeaderSearch::DecodeReach(const PageHeader& header, std::uint64_t dataOffset) {
  const std::uint64_t bytes = std::min<std::uint64_t>(
      {std::uint64_t{LoadLe32(header.dataSize)}, file_.size() - dataOffset, MostWindow()});
  if (!Spend(bytes)) return -1;
  const std::vector<std::uint8_t> data = file_.Read(dataOffset, bytes);
  // Validated: only how far the data decode counts, and a page's bitmap may be large.
  const int height = LoadLe16(header.height);
  const PageVerdict page = ValidateData(IsGroup4(header) ? Coding::kGroup4 : Coding::kGroup3,
                                        data.data(), data.size(), LoadLe16(header.width), height);
  const bool endsWithData =
      !page.damage.damaged && page.bytesConsumed + kEndCodeSlack >= data.size();
  return RowsBeforeDamage(page, height) * 2 + (endsWithData ? 1 : 0);
}

bool HeaderSearch::PlausibleAt(std::uint64_t position, PageHeader& header,
                               std::uint64_t& dataOffset) {
  if (position + kPageHeaderSize >= file_.size()) return false;
  if (!file_.ReadHeader(position, header)) return false;
  if (LoadLe16(header.width) == 0 || LoadLe16(header.height) == 0) return false;
  // Below 128 bytes the 32-bit sum of the header's sizes wrapped around.
  if (PageSize(header) < kPageHeaderSize) return false;
  const std::uint64_t recorded = LoadLe32(header.dataOffset);
  const std::uint64_t behind = position + kPageHeaderSize;
  const bool recordedFits = recorded >= behind && recorded < file_.size();
  const bool atRecorded = recordedFits && FirstRowsDecode(header, recorded);
  const bool atBehind = recorded != behind && FirstRowsDecode(header, behind);
  if (atRecorded && atBehind) {
    // The first rows may decode by chance where a stale offset points (a row like the one
    // above takes a few 1 bits, a white row one): the data are where they decode further,
    // and of two that decode every row, where the end of the rows is the end of the data.
    if (chosen_ && chosen_->first == position) {
      dataOffset = chosen_->second;
      return true;
    }
    const int reachRecorded = DecodeReach(header, recorded);
    const int reachBehind = reachRecorded < 0 ? -1 : DecodeReach(header, behind);
    dataOffset = reachBehind > reachRecorded ? behind : recorded;
    chosen_.emplace(position, dataOffset);
    return true;
  }
  if (atRecorded || atBehind) {
    dataOffset = atRecorded ? recorded : behind;
    return true;
  }
  return false;
}

std::optional<std::uint64_t> HeaderSearch::Next(std::uint64_t from, PageHeader& header) {
  // A search over a stretch already searched ends where that one ended.
  if (searched_ && from >= searchedFrom_ && (!found_ || from <= *found_)) {
    if (found_ && !PlausibleAt(*found_, header)) return std::nullopt;
    return found_;
  }
  searched_ = true;
  searchedFrom_ = from;
  found_.reset();
  // Chunks overlap by the two bytes after a signature's first, so none is missed between them.
  for (std::uint64_t chunkStart = from; chunkStart + kPageHeaderSize <= file_.size();) {
    const std::vector<std::uint8_t> bytes = file_.Read(chunkStart, kSearchChunk + 2);
    if (bytes.size() < 3) break;
    const std::size_t scanEnd = bytes.size() - 2;
    for (std::size_t i = 0; i < scanEnd; ++i) {
      const void* hit = std::memchr(bytes.data() + i, kPageSignature[0], scanEnd - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
      if (IsPageSignature(bytes.data() + i) && PlausibleAt(chunkStart + i, header)) {
        found_ = chunkStart + i;
        return found_;
      }
    }
    if (bytes.size() < kSearchChunk + 2) break;
    chunkStart += scanEnd;
  }
  return std::nullopt;
}

}  // namespace faxpage
