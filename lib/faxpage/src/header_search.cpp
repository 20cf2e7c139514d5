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

constexpr int kTrialRows = 8;                     // rows a trial decode asks for
constexpr std::uint64_t kTrialBytes = 32 * 1024;  // enough for 8 rows of the widest fax
constexpr std::uint64_t kBudgetPerByte = 16;      // trial bytes per byte of the file ...
constexpr std::uint64_t kBudgetBase = 4 << 20;    // ... and on top
constexpr std::size_t kSearchChunk = 1 << 20;     // bytes searched per read

}  // namespace

HeaderSearch::HeaderSearch(const DamagedFile& file)
    : file_(file), budget_(file.size() * kBudgetPerByte + kBudgetBase) {}

bool HeaderSearch::FirstRowsDecode(const PageHeader& header, std::uint64_t dataOffset) {
  const std::uint64_t bytes = std::min(kTrialBytes, file_.size() - dataOffset);
  if (bytes > budget_) {
    budgetSpent_ = true;
    return true;
  }
  budget_ -= bytes;
  const std::vector<std::uint8_t> data = file_.Read(dataOffset, bytes);
  const int height = std::min<int>(LoadLe16(header.height), kTrialRows);
  const PageVerdict page = ValidateData(IsGroup4(header) ? Coding::kGroup4 : Coding::kGroup3,
                                        data.data(), data.size(), LoadLe16(header.width), height);
  return !page.damage.damaged;
}

bool HeaderSearch::PlausibleAt(std::uint64_t position, PageHeader& header,
                               std::uint64_t& dataOffset) {
  if (position + kPageHeaderSize >= file_.size()) return false;
  const auto at = static_cast<std::uint32_t>(position);
  const ChainStep step = ReadChainStep(file_.handle(), at, header);
  // A whole header lies there, so anything but a header or a wrong signature is a read that
  // failed or came back short.
  if (step == ChainStep::kBadSignature) return false;
  if (step != ChainStep::kPage)
    throw Error(ErrorCode::kReadFailed, "a read from the file failed or came back short");
  if (LoadLe16(header.width) == 0 || LoadLe16(header.height) == 0) return false;
  if (ForwardFrom(at, PageSize(header)) != ChainStep::kPage) return false;
  const std::uint64_t recorded = LoadLe32(header.dataOffset);
  const std::uint64_t behind = position + kPageHeaderSize;
  const bool recordedFits = recorded >= behind && recorded < file_.size();
  if (recordedFits && FirstRowsDecode(header, recorded)) {
    dataOffset = recorded;
    return true;
  }
  if (recorded != behind && FirstRowsDecode(header, behind)) {
    dataOffset = behind;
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
