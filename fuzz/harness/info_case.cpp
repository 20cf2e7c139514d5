/*
 * Asks fltInfo about the same open file twice, first for page 1 with counting, then for page 32767
 * without, and compares each answer with the header that RawChain found. Every FileInfo is filled
 * with a sentinel byte beforehand, which shows whether fltInfo wrote to a record, or to a field,
 * that it had to leave alone. CompareWithHeader judges the fields of a successful call; CheckInfo
 * judges the status, the page total and what is left open or allocated.
 */
#include <cstring>

#include "cases.h"
#include "host/host_file.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "raw_chain.h"

namespace faxfuzz {
namespace {

// Bit 0x40 is clear in 0xA5, so finding it set in hostFlags afterwards shows that the call set it.
constexpr std::uint8_t kSentinel = 0xA5;

// Checks one FileInfo against the header of the raw page the walk should have reached.
std::string CompareWithHeader(const FileInfo& info, const Bytes& file, const RawPage& page,
                              std::int32_t number) {
  const std::int32_t width = RawLe16(file, page.position + 3);
  const std::int32_t height = RawLe16(file, page.position + 5);
  const bool group4 = file[page.position + 7] != 0;
  if (info.pageNumber != number) return "fltInfo reached another page than the chain says";
  if (info.width != width || info.height != height) return "fltInfo geometry differs from header";
  if (info.format != (group4 ? kFormatGroup4 : kFormatGroup3))
    return "fltInfo format differs from the header";
  if (std::strcmp(info.compressionName, group4 ? "CCITT Group 4 Fax" : "CCITT Group 3 Fax") != 0)
    return "fltInfo compression name wrong";
  // Rows are padded to whole 32-bit words: width 32 gives 63 >> 3 = 7, masked to 4 bytes, and
  // width 33 gives 8.
  const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(width) + 31) >> 3) & ~3u;
  if (info.imageSize != rowBytes * static_cast<std::uint32_t>(height))
    return "fltInfo image size wrong";
  if (info.yResolution != (file[page.position + 115] != 0 ? 196 : 98))
    return "fltInfo resolution wrong";
  if ((info.hostFlags & 0x40) == 0) return "fltInfo did not mark the record filled";
  return {};
}

}  // namespace

std::string CheckInfo(const Bytes& file) {
  const std::string path = ScratchPath("info.fax");
  if (!WriteWhole(path, file)) return {};  // no disk space: nothing to check
  const std::vector<RawPage> chain = RawChain(file);

  HostFile scratch(path);
  if (!scratch.IsOpen()) return "scratch file did not open";
  // Both requests share this handle, so the second must also work from wherever the first left the
  // file position.
  const FileHandle handle = scratch.handle();

  std::string finding;
  HostOptions options{};
  options.infoFlags = kHostOptionCountPages;
  // First page with counting, then the last page without.
  const std::int32_t wanted[] = {1, 32767};
  for (const std::int32_t page : wanted) {
    FileInfo info;
    // Filled anew for each request; otherwise values from the first call could pass for results of
    // the second.
    std::memset(&info, kSentinel, sizeof info);
    InfoRequest request{};
    request.handle = handle;
    request.info = &info;
    request.pageNumber = page;
    request.options = page == 1 ? &options : nullptr;
    const std::int32_t status = fltInfo(&request);
    if (chain.empty()) {
      FileInfo untouched;
      // Filled the same way as info, so memcmp can compare whole records, padding bytes included.
      std::memset(&untouched, kSentinel, sizeof untouched);
      if (status != -9)
        finding = "fltInfo accepted a file without a valid first header";
      else if (std::memcmp(&info, &untouched, sizeof info) != 0)
        finding = "fltInfo wrote into FileInfo on failure";
    } else if (status != 1) {
      finding = "fltInfo failed on a file with a valid first header";
    } else {
      // A request past the end must settle on the last page: 32767 on a three-page chain has to
      // report page 3.
      const auto reached = static_cast<std::int32_t>(page == 1 ? 1 : chain.size());
      finding =
          CompareWithHeader(info, file, chain[static_cast<std::size_t>(reached) - 1], reached);
      if (finding.empty() && page == 1 && info.pageTotal != static_cast<std::int32_t>(chain.size()))
        finding = "fltInfo counted another number of pages than the chain holds";
      // The sentinel bytes read as an int32 are negative, so they cannot be mistaken for a real
      // page total.
      std::int32_t untouchedTotal;
      std::memset(&untouchedTotal, kSentinel, sizeof untouchedTotal);
      if (finding.empty() && page != 1 && info.pageTotal != untouchedTotal)
        finding = "fltInfo wrote a total that was not asked for";
    }
    if (!finding.empty()) break;
  }
  scratch.Close();  // before the check that no handle is left open
  if (finding.empty() && hostkernel::OpenHandleCount() != 0) finding = "a handle was left open";
  if (finding.empty() && hostkernel::LiveAllocationCount() != 0)
    finding = "working memory was left allocated";
  return finding;
}

}  // namespace faxfuzz
