// libFuzzer target: recovering the pages of a file made of the input's bytes. Whatever the
// bytes, the recovery ends (no crash, no hang), leaves the damaged file as it was, accounts for
// its bytes in order without overlaps, and the pages it hands out make a valid file: it
// indexes to exactly those pages, its chain ends cleanly at the end of the file, and every page
// decodes without damage at the geometry the report gives. No handle stays open.
#include <cstdio>
#include <cstdlib>

#include "faxpage/faxpage.h"
#include "hostkernel/fault_injection.h"
#include "scratch.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "recover: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string broken = faxfuzz::ScratchPath("recover-broken.fax");
  static const std::string fixedPath = faxfuzz::ScratchPath("recover-fixed.fax");
  const faxfuzz::Bytes input(data, data + size);
  Require(faxfuzz::WriteWhole(broken, input), "cannot write the input file");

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
    std::fprintf(stderr, "recover: %s\n", error.what());
    std::abort();
  }
  Require(faxfuzz::ReadPrefix(broken, size + 1) == input, "the damaged file changed");
  Require(report.fileSize == size, "wrong file size");
  Require(appended == report.pages.size(), "pages handed out and reported differ");
  Require(hostkernel::OpenHandleCount() == 0, "a handle was left open");

  // Pages and lost stretches lie in order inside the file, none overlapping another.
  std::uint64_t pageEnd = 0;
  for (const faxpage::RecoveredPage& page : report.pages) {
    Require(page.begin >= pageEnd && page.begin < page.end && page.end <= size,
            "page ranges out of order");
    pageEnd = page.end;
  }
  std::uint64_t lostEnd = 0;
  for (const faxpage::LostBytes& bytes : report.lost) {
    Require(bytes.begin >= lostEnd && bytes.begin < bytes.end && bytes.end <= size,
            "lost ranges out of order");
    lostEnd = bytes.end;
    for (const faxpage::RecoveredPage& page : report.pages)
      Require(bytes.end <= page.begin || bytes.begin >= page.end, "lost bytes inside a page");
  }
  if (appended == 0) return 0;

  const faxpage::FaxFile fixed = faxpage::FaxFile::Open(fixedPath);
  Require(fixed.size() == appended, "the new file holds other pages");
  Require(fixed.chain().end == faxpage::ChainEnd::kEndOfFile, "the new file's chain breaks");
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const faxpage::PageInfo& info = fixed.page(i);
    const faxpage::RecoveredPage& page = report.pages[i];
    Require(info.height == page.height && info.coding == page.coding && info.fine == page.fine,
            "a page's geometry differs from the report");
    Require(!fixed.Decode(i).damage.damaged, "a recovered page does not decode");
  }
  return 0;
}
