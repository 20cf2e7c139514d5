// Recovery of a damaged file through the library (the work behind faxpage recover): whatever
// the bytes, it ends, leaves the damaged file as it was, accounts for its bytes in order
// without overlaps, and the pages it hands out make a valid file.
#include "cases.h"
#include "faxpage/faxpage.h"
#include "hostkernel/fault_injection.h"

namespace faxfuzz {

std::string CheckRecover(const Bytes& file) {
  const std::string broken = ScratchPath("recover-broken.fax");
  const std::string fixedPath = ScratchPath("recover-fixed.fax");
  if (!WriteWhole(broken, file)) return {};  // no disk space: nothing to check
  const std::size_t size = file.size();

  faxpage::RecoveryReport report;
  std::size_t appended = 0;
  try {
    faxpage::FaxFile fixed = faxpage::FaxFile::Create(fixedPath);
    report = faxpage::RecoverPages(broken, [&](const faxpage::EncodedPage& page) {
      fixed.Append(page);
      ++appended;
    });
    fixed.Close();
  } catch (const faxpage::Error& error) {
    return std::string("the recovery failed: ") + error.what();
  }
  if (ReadPrefix(broken, size + 1) != file) return "the damaged file changed";
  if (report.fileSize != size) return "wrong file size";
  if (appended != report.pages.size()) return "pages handed out and reported differ";
  if (hostkernel::OpenHandleCount() != 0) return "a handle was left open";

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
  if (appended == 0) return {};

  // The new file indexes to exactly those pages, its chain ends cleanly at the end of the file,
  // and every page decodes without damage at the geometry the report gives.
  try {
    const faxpage::FaxFile fixed = faxpage::FaxFile::Open(fixedPath);
    if (fixed.size() != appended) return "the new file holds other pages";
    if (fixed.chain().end != faxpage::ChainEnd::kEndOfFile) return "the new file's chain breaks";
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      const faxpage::PageInfo& info = fixed.page(i);
      const faxpage::RecoveredPage& page = report.pages[i];
      if (info.height != page.height || info.coding != page.coding || info.fine != page.fine)
        return "a page's geometry differs from the report";
      if (fixed.Decode(i).damage.damaged) return "a recovered page does not decode";
    }
  } catch (const faxpage::Error& error) {
    return std::string("the new file does not read back: ") + error.what();
  }
  return {};
}

}  // namespace faxfuzz
