#include <algorithm>
#include <set>

#include "cases.h"
#include "hostkernel/fault_injection.h"
#include "hostkernel/owned_bitmap.h"
#include "loaded_page.h"
#include "module/entry_points.h"
#include "raw_chain.h"
#include "support/save_request.h"

namespace faxfuzz {
namespace {

constexpr std::uint32_t kPageCountOffset = 101;
constexpr std::int32_t kFileFull = -312;
// Old pages compared by loading them before and after: the first few, of modest size.
constexpr std::size_t kPagesReloaded = 4;
constexpr std::int64_t kReloadPixels = std::int64_t{1} << 22;

// The page appended: geometry, coding and resolution vary with the input's length.
struct NewPage {
  std::int32_t width;
  std::int32_t height;
  std::int32_t format;
  std::int32_t yResolution;
};

NewPage ChooseNewPage(std::size_t inputLength) {
  return {static_cast<std::int32_t>(8 + inputLength * 37 % 220),
          static_cast<std::int32_t>(1 + inputLength % 40),
          inputLength % 2 == 0 ? kFormatGroup4 : kFormatGroup3, inputLength % 3 == 0 ? 98 : 196};
}

void DrawPattern(HostBitmap& bitmap) {
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride;
    for (std::int32_t x = 0; x < bitmap.width; ++x)
      if ((x / 3 + y) % 5 == 0 || (x + 2 * y) % 17 < 3)
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
}

bool Reloadable(const Bytes& file, const RawPage& page) {
  return std::int64_t{RawLe16(file, page.position + 3)} * RawLe16(file, page.position + 5) <=
         kReloadPixels;
}

}  // namespace

std::string CheckSave(const Bytes& file) {
  const std::string path = ScratchPath("save.fax");
  if (!WriteWhole(path, file)) return {};
  const std::vector<RawPage> chain = RawChain(file);
  const bool orderly = IsOrderly(file, chain);

  // Old pages are loaded before and after the append and must come out the same. The decoder
  // reads on past a page's data until it has all rows, so only pages that decoded cleanly, from
  // a file that ends with its chain, are compared: their rows came from bytes the append keeps.
  std::vector<std::pair<std::int32_t, LoadedPage>> before;
  if (orderly && !chain.empty() &&
      std::uint64_t{chain.back().position} + chain.back().size == file.size()) {
    for (std::size_t i = 0; i < std::min(chain.size(), kPagesReloaded); ++i) {
      if (!Reloadable(file, chain[i])) continue;
      const auto number = static_cast<std::int32_t>(i + 1);
      const LoadedPage loaded = LoadPage(path, number);
      if (loaded.status == 1) before.emplace_back(number, loaded);
    }
  }

  const NewPage page = ChooseNewPage(file.size());
  hostkernel::OwnedBitmap bitmap;
  if (!bitmap.Allocate(page.width, page.height)) return "no bitmap storage";
  bitmap->xResolution = 204;
  bitmap->yResolution = page.yResolution;
  DrawPattern(*bitmap);
  const std::int32_t recordedWidth = page.width & 0xFFF0;
  const std::uint64_t savedDigest = PixelDigest(*bitmap, recordedWidth);

  SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get(), page.format);
  request.value40 = 2;  // append
  const std::int32_t status = fltSave(&request);
  bitmap.Release();  // before the check that nothing is left allocated

  std::string finding;
  // The new page starts at the end of the chain. Appending is refused when the chain does not
  // run forward (its end could lie on pages in front), and when it holds 32,767 pages.
  const bool forward = RunsForward(chain);
  const std::uint64_t end =
      chain.empty() ? 0 : std::uint64_t{chain.back().position} + chain.back().size;
  if (chain.size() >= 32767) {
    if (status != kFileFull && status != -13) finding = "appending to a full file was not refused";
  } else if (!chain.empty() && !forward) {
    if (status != -13) finding = "appending to a chain that runs backwards was not refused";
  } else if ((status == -13 || (status == -7 && end == 0xFFFFFFFFu)) && end > 0xFFF00000u) {
    // The new page (a few kilobytes at most) would pass 4 GiB, where positions end. (A seek
    // there answers 0xFFFFFFFF, which is also how a seek fails: -7, the chain's end unknown.)
  } else if (status != 1) {
    finding = "appending failed with " + std::to_string(status);
  }

  // An orderly file is read back with room for the new page; any other only as far as it went
  // (its append position may lie gigabytes out in a sparse file).
  const bool checkNewPage = orderly || chain.empty();
  const std::optional<Bytes> readBack =
      ReadPrefix(path, checkNewPage ? static_cast<std::size_t>(end) + (1u << 20) : file.size());
  if (!readBack) return "the file can no longer be read after the append";
  const Bytes& after = *readBack;
  if (finding.empty() && status != 1 && after != file)
    finding = "a refused append changed the file";
  // In front of the append position only the page counts may change: every old page keeps its
  // bytes, and the chain still walks through them.
  if (finding.empty() && status == 1 && !chain.empty()) {
    std::set<std::uint64_t> countBytes;
    for (const RawPage& old : chain) {
      countBytes.insert(std::uint64_t{old.position} + kPageCountOffset);
      countBytes.insert(std::uint64_t{old.position} + kPageCountOffset + 1);
    }
    const std::uint64_t front = std::min<std::uint64_t>(end, file.size());
    if (after.size() < front) finding = "the file lost bytes in front of the new page";
    for (std::uint64_t i = 0; finding.empty() && i < front; ++i)
      if (after[i] != file[i] && countBytes.count(i) == 0)
        finding = "a byte of the pages in front of the new page changed";
  }

  // An orderly file, or one that was replaced, now ends with the new page, whose count is the
  // new total in every header; the old pages load as before and the new one as saved.
  if (finding.empty() && status == 1 && checkNewPage) {
    // Old bytes behind the new page stay there; by chance they may carry a header, so the
    // chain is checked up to the new page only.
    std::vector<RawPage> now = RawChain(after);
    if (now.size() < chain.size() + 1) finding = "the chain did not grow by one page";
    now.resize(std::min(now.size(), chain.size() + 1));
    for (std::size_t i = 0; finding.empty() && i < chain.size(); ++i)
      if (now[i].position != chain[i].position || now[i].size != chain[i].size)
        finding = "an old page moved or changed its size";
    if (finding.empty() && now.back().position != end) finding = "the new page is not at the end";
    for (std::size_t i = 0; finding.empty() && i < now.size(); ++i)
      if (now[i].position < (1u << 27) &&
          RawLe16(after, now[i].position + kPageCountOffset) != now.size())
        finding = "a page count was not brought up to the new total";
    for (std::size_t i = 0; finding.empty() && i < before.size(); ++i)
      if (LoadPage(path, before[i].first) != before[i].second)
        finding = "an old page loads differently after the append";
    if (finding.empty()) {
      const LoadedPage added = LoadPage(path, static_cast<std::int32_t>(now.size()));
      if (added.status != 1)
        finding = "the new page does not load";
      else if (added.width != recordedWidth || added.height != page.height)
        finding = "the new page loads with another geometry";
      else if (added.digest != savedDigest)
        finding = "the new page loads with other pixels than saved";
    }
  }
  if (finding.empty() && hostkernel::OpenHandleCount() != 0) finding = "a handle was left open";
  if (finding.empty() && hostkernel::LiveAllocationCount() != 0)
    finding = "working memory was left allocated";
  return finding;
}

}  // namespace faxfuzz
