// The pages of one fax page file appended to another, as create and add take fax page files
// among their inputs: a page is copied as it is stored (geometry, coding, compressed data and
// thumbnail byte for byte) and decoded and coded anew only when another coding is asked for.
#pragma once

#include <cstddef>
#include <optional>

#include "faxpage/export.h"
#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage {

// The page at index of source as it is to be appended to another file.
struct PageCopy {
  EncodedPage page;  // ready for FaxFile::Append
  Damage damage;     // what decoding found when the page was coded anew; none when copied
};

// The page at index of source as stored (FaxFile::ReadEncoded), unless coding names another
// coding than the page's own: then the page decoded and encoded as coding at its resolution,
// the rows decoding lost left white (damage says so). Throws what ReadEncoded, Decode and
// Encode throw.
FAXPAGE_API PageCopy CopyOfPage(const FaxFile& source, std::size_t index,
                                std::optional<Coding> coding);

}  // namespace faxpage
