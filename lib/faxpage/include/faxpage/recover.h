// Getting the pages back from a damaged fax page file: the chain of pages is followed as far as
// it holds, and where it breaks the file is searched forward for the next page header, so that
// pages behind a broken header, behind inserted bytes or behind a page whose sizes are wrong
// come back. What lies between the pages found is tried as the data of a page whose header was
// destroyed; a page cut short keeps the rows that decode. The damaged file is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "faxpage/export.h"
#include "faxpage/records.h"

namespace faxpage {

// How a page came back.
enum class Recovery : std::uint8_t {
  kIntact,         // header fields, data and thumbnail as stored
  kNewThumbnail,   // data as stored; the thumbnail was missing or damaged and is computed anew
  kSizesRepaired,  // the header's sizes were wrong; the data decode cleanly within the bytes up
                   // to the next page and are coded anew with the right sizes
  kHeaderRebuilt,  // the header was destroyed; the data decode cleanly at the geometry of the
                   // neighbouring pages (or of a fax width) and are coded anew
  kCutShort,       // the data end or are damaged before the last row: the rows that decode are
                   // kept, the rest is white, and the page is coded anew
};

// One page of the new file and where it came from.
struct RecoveredPage {
  int number = 0;           // 1-based, in the new file
  std::uint64_t begin = 0;  // the bytes of the damaged file it came from: its header ...
  std::uint64_t end = 0;    // ... up to here (exclusive)
  Recovery how = Recovery::kIntact;
  int width = 0;
  int height = 0;
  Coding coding = Coding::kGroup4;
  bool fine = false;
  int rowsLost = 0;       // rows left white (kCutShort)
  int firstRowLost = -1;  // the first of them, -1 when none
  std::string note;       // what was wrong with the page, in words; empty when kIntact
};

// Bytes of the damaged file that gave no page.
struct LostBytes {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // exclusive
  bool pageLost = false;  // true: they held a page (a damaged header or data that did not
                          // decode); false: bytes that look like no page (inserted garbage)
  std::string reason;     // in words
};

// The outcome of a recovery.
struct RecoveryReport {
  std::uint64_t fileSize = 0;
  int headersFound = 0;              // page headers found (on the chain or by the search)
  std::vector<RecoveredPage> pages;  // in file order, as handed to the sink
  std::vector<LostBytes> lost;       // in file order
  bool searchCut = false;            // the search for headers reached its limit of work on a
                                     // file full of false signatures; later candidates were
                                     // judged by their header alone
  // Pages that could not be recovered.
  int pagesLost() const {
    int count = 0;
    for (const LostBytes& bytes : lost) count += bytes.pageLost ? 1 : 0;
    return count;
  }
  // True when every page found came back whole: none lost, none with rows lost.
  bool complete() const {
    for (const RecoveredPage& page : pages)
      if (page.rowsLost > 0) return false;
    return pagesLost() == 0 && !pages.empty();
  }
};

// Recovers the pages of the file at path, handing each to sink in file order, ready to be
// appended to a new file (FaxFile::Append): pages that were whole keep their data byte for
// byte. The report says what was found, recovered and lost. Throws Error(kOpenFailed) when the
// file cannot be opened and Error(kReadFailed) when reading it reports an error; what sink
// throws passes through. The whole file is searched, also behind 4 GiB, where the format's
// positions end but a copy that inserted bytes may have shifted pages; the file is read in
// windows of at most a page's data (the process-wide limit of faxpage/limits.h), so memory is
// bounded by the largest page, not by the file. Every page of the chain (the pages a reader of
// the file counts) comes back or is reported lost.
FAXPAGE_API RecoveryReport RecoverPages(const std::string& path,
                                        const std::function<void(const EncodedPage&)>& sink);

}  // namespace faxpage
