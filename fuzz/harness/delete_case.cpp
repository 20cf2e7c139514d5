/*
 * Deletes one page through fltDeletePage and compares the file before and after with what RawChain
 * predicts. ExpectedRefusal first works out the status from the chain alone. CheckDelete then
 * takes one of three paths: a refusal must leave the file identical, cutting off the last page
 * must zero a single byte, and any other deletion is checked in front of the page and, on an
 * orderly chain, behind it too. The first failed check fills finding, and later ones run only
 * while it is empty.
 */
#include <algorithm>
#include <set>

#include "cases.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "raw_chain.h"

namespace faxfuzz {
namespace {

// Relative to the start of a page's header. The count is 16 bits wide, so two byte positions per
// page are exempt from the comparison below.
constexpr std::uint32_t kPageCountOffset = 101;

// The status the deletion must return, from the raw chain alone, or 0 when the move decides
// (success, or a read that runs into the end of the file).
std::int32_t ExpectedRefusal(const std::vector<RawPage>& chain, std::int32_t request,
                             std::size_t& target) {
  if (chain.empty()) return -9;
  if (request == -1) {
    if (chain.size() == 1) return -311;
    // No size check on this path: cutting off the last page moves nothing up, so the distance to a
    // next header does not matter.
    target = chain.size();
    return 0;
  }
  if (request > 0 && static_cast<std::size_t>(request) > chain.size()) return -310;
  // Request 0 is treated like request 1.
  target = request > 0 ? static_cast<std::size_t>(request) : 1;
  // Tested before the size, so a lone page gives -311 even when its size is below 128.
  if (target == 1 && chain.size() < 2) return -311;
  if (chain[target - 1].size < 128) return -13;
  return 0;
}

}  // namespace

std::string CheckDelete(const Bytes& file) {
  const std::string path = ScratchPath("delete.fax");
  if (!WriteWhole(path, file)) return {};
  const std::vector<RawPage> chain = RawChain(file);
  // Lengths 10 to 14 give the requests -1, 0, 1, 2 and 3.
  const std::int32_t request = static_cast<std::int32_t>(file.size() % 5) - 1;
  // Stays 0 when no page could be chosen: an empty chain, a request beyond its end, or -1 on a
  // single page. In those cases -13 is not accepted in place of the expected status.
  std::size_t target = 0;
  const std::int32_t refusal = ExpectedRefusal(chain, request, target);

  DeleteRequest deletion{path.c_str(), request};
  const std::int32_t status = fltDeletePage(&deletion);
  // Reads up to 64 KiB more than the old length, so that a file that grew does not compare equal.
  const std::optional<Bytes> readBack = ReadPrefix(path, file.size() + (std::size_t{1} << 16));
  if (!readBack) return "the file can no longer be read after the deletion";
  const Bytes& after = *readBack;

  std::string finding;
  if (refusal != 0 || status == -13) {
    // Refused: nothing written. A deletion may also refuse a page whose end wraps around the
    // 32-bit file positions (-13), which the raw chain cannot rule out.
    if (status != refusal && !(status == -13 && target != 0))
      finding = "fltDeletePage returned another status than the chain calls for";
    else if (after != file)
      finding = "a refused deletion changed the file";
  } else if (request == -1) {
    // The file keeps its length: zeroing the first byte of the last header is enough to end the
    // chain in front of it.
    Bytes expected = file;
    expected[chain[target - 1].position] = 0;
    if (status != 1)
      finding = "cutting off the last page failed";
    else if (after != expected)
      finding = "cutting off the last page changed more than one byte";
  } else if (status != 1 && status != -7) {
    finding = "fltDeletePage returned an undocumented status";
  } else {
    const std::uint32_t position = chain[target - 1].position;
    const std::uint32_t delta = chain[target - 1].size;
    // In front of the deleted page only the page counts may change, and only on success.
    std::set<std::uint64_t> countBytes;
    for (std::size_t i = 0; i + 1 < target; ++i) {
      countBytes.insert(std::uint64_t{chain[i].position} + kPageCountOffset);
      countBytes.insert(std::uint64_t{chain[i].position} + kPageCountOffset + 1);
    }
    const std::uint64_t front = std::min<std::uint64_t>(position, file.size());
    if (after.size() < front) finding = "the file lost bytes in front of the deleted page";
    for (std::uint64_t i = 0; finding.empty() && i < front; ++i) {
      if (after[i] == file[i]) continue;
      if (status != 1 || countBytes.count(i) == 0)
        finding = "a byte in front of the deleted page changed";
    }
    for (std::size_t i = 0; finding.empty() && status == 1 && i + 1 < target; ++i) {
      const std::uint64_t at = std::uint64_t{chain[i].position} + kPageCountOffset;
      if (at + 2 > front) continue;
      const std::uint16_t old = RawLe16(file, at);
      const std::uint16_t now = RawLe16(after, at);
      // The subtraction is done in int, so a count of 0 gives -1; the cast turns that into 65535,
      // the value a 16-bit decrement leaves.
      if (now != old && now != static_cast<std::uint16_t>(old - 1))
        finding = "a page count in front of the deleted page changed by more than one";
    }
    // An orderly chain moves up whole: the later pages follow, byte for byte, apart from their
    // offsets and counts, and the chain ends behind them.
    if (finding.empty() && IsOrderly(file, chain) && chain.size() < 32767) {
      // Here -7 is no longer tolerated. Chains of 32767 pages are left out because RawChain stops
      // at that number: a longer file would show 32767 pages both before and after.
      if (status != 1) {
        finding = "deleting from an orderly chain failed";
      } else {
        const std::vector<RawPage> moved = RawChain(after);
        if (moved.size() != chain.size() - 1) finding = "the chain lost or gained pages";
        // Page indexes shift by one: with three pages and target 2, chain[2] is compared with
        // moved[1], which must lie delta bytes nearer the start.
        for (std::size_t i = target; finding.empty() && i < chain.size(); ++i) {
          const std::uint32_t from = chain[i].position;
          const std::uint32_t to = from - delta;
          if (moved[i - 1].position != to)
            finding = "a moved page is not where it belongs";
          else if (!std::equal(file.begin() + from + 128, file.begin() + from + chain[i].size,
                               after.begin() + to + 128))
            finding = "a moved page's body changed";
          else if (RawLe32(after, to + 89) != RawLe32(file, from + 89) - delta ||
                   RawLe32(after, to + 97) != RawLe32(file, from + 97) - delta)
            finding = "a moved page's offsets were not patched";
          else if (RawLe16(after, to + kPageCountOffset) !=
                   static_cast<std::uint16_t>(RawLe16(file, from + kPageCountOffset) - 1))
            finding = "a moved page's count was not decremented";
        }
      }
    }
  }
  if (finding.empty() && hostkernel::OpenHandleCount() != 0) finding = "a handle was left open";
  if (finding.empty() && hostkernel::LiveAllocationCount() != 0)
    finding = "working memory was left allocated";
  return finding;
}

}  // namespace faxfuzz
