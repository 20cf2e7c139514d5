// Recovery of a damaged file through the library (the work behind faxpage recover): whatever
// the bytes, it ends, leaves the damaged file as it was, accounts for its bytes in order
// without overlaps, and the pages it hands out make a valid file.
#include <cstdint>
#include <optional>

#include "cases.h"
#include "faxpage/faxpage.h"
#include "hostkernel/fault_injection.h"

namespace faxfuzz {
namespace {

// What one input may cost. A page cut short is kept at its full size, so a header of 65,535 x
// 65,535 pixels costs a bitmap of 512 MiB, its coding anew and its decoding by these checks,
// some 10 s under the sanitizers on an idle machine and several times that on a busy one, and
// an input of a few hundred bytes holds several such headers. Once the pages handed out pass
// this many pixels (16 pages of 4096 x 4096) the sink stops the recovery, as any caller's may:
// at most one large page lies beyond the budget.
constexpr std::uint64_t kPixelBudget = std::uint64_t{1} << 28;

// Thrown by the sink to stop a recovery that spent its budget.
struct BudgetSpent {};

// The new file indexes to exactly the appended pages, its chain ends cleanly at the end of the
// file, and every page decodes without damage, at the geometry the report gives when there is
// one.
std::string CheckNewFile(const std::string& path, std::size_t appended,
                         const faxpage::RecoveryReport* report) {
  if (appended == 0) return {};
  try {
    const faxpage::FaxFile fixed = faxpage::FaxFile::Open(path);
    if (fixed.size() != appended) return "the new file holds other pages";
    if (fixed.chain().end != faxpage::ChainEnd::kEndOfFile) return "the new file's chain breaks";
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      const faxpage::PageInfo& info = fixed.page(i);
      if (report != nullptr) {
        const faxpage::RecoveredPage& page = report->pages[i];
        if (info.height != page.height || info.coding != page.coding || info.fine != page.fine)
          return "a page's geometry differs from the report";
      }
      if (fixed.Decode(i).damage.damaged) return "a recovered page does not decode";
    }
  } catch (const faxpage::Error& error) {
    return std::string("the new file does not read back: ") + error.what();
  }
  return {};
}

}  // namespace

std::string CheckRecover(const Bytes& file) {
  const std::string broken = ScratchPath("recover-broken.fax");
  const std::string fixedPath = ScratchPath("recover-fixed.fax");
  if (!WriteWhole(broken, file)) return {};  // no disk space: nothing to check
  const std::size_t size = file.size();

  faxpage::RecoveryReport report;
  std::size_t appended = 0;
  std::uint64_t pixels = 0;
  bool stopped = false;
  try {
    faxpage::FaxFile fixed = faxpage::FaxFile::Create(fixedPath);
    try {
      report = faxpage::RecoverPages(broken, [&](const faxpage::EncodedPage& page) {
        fixed.Append(page);
        ++appended;
        pixels += static_cast<std::uint64_t>(page.width) * static_cast<std::uint64_t>(page.height);
        if (pixels > kPixelBudget) throw BudgetSpent{};
      });
    } catch (const BudgetSpent&) {
      stopped = true;
    }
    fixed.Close();
  } catch (const faxpage::Error& error) {
    return std::string("the recovery failed: ") + error.what();
  }
  const std::optional<Bytes> after = ReadPrefix(broken, size + 1);
  if (!after) return "the damaged file can no longer be read";
  if (*after != file) return "the damaged file changed";
  if (hostkernel::OpenHandleCount() != 0) return "a handle was left open";
  // A stopped recovery gives no report: only the pages it handed out are checked.
  if (stopped) return CheckNewFile(fixedPath, appended, nullptr);
  if (report.fileSize != size) return "wrong file size";
  if (appended != report.pages.size()) return "pages handed out and reported differ";

  // Pages and lost stretches lie in order inside the file, none overlapping another.
  std::uint64_t pageEnd = 0;
  for (const faxpage::RecoveredPage& page : report.pages) {
    if (page.begin < pageEnd || page.begin >= page.end || page.end > size)
      return "page ranges out of order";
    pageEnd = page.end;
  }
  std::uint64_t lostEnd = 0;
  for (const faxpage::LostBytes& bytes : report.lost) {
    if (bytes.begin < lostEnd || bytes.begin >= bytes.end || bytes.end > size)
      return "lost ranges out of order";
    lostEnd = bytes.end;
    for (const faxpage::RecoveredPage& page : report.pages)
      if (bytes.end > page.begin && bytes.begin < page.end) return "lost bytes inside a page";
  }
  return CheckNewFile(fixedPath, appended, &report);
}

}  // namespace faxfuzz
