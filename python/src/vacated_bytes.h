// Clearing what a deletion leaves behind the chain of pages. The library deletes pages by
// moving the later ones up and ending the chain at its new end; it cannot shorten the file, so
// the bytes between the new and the old end of the chain (a copy of the last page, or the
// deleted page itself) would stay in the file. A deleted page leaves no byte behind here.
#pragma once

#include <cstdint>
#include <string>

#include "faxpage/fax_file.h"

namespace faxpage_python {

// Where file's chain of pages ends in a file of fileSize bytes: behind its last page, or at the
// end of the file for a last page whose sizes do not run forward.
std::uint64_t ChainEnd(const faxpage::FaxFile& file, std::uint64_t fileSize);

// After a deletion moved the end of the chain of the file at path from oldEnd to newEnd: cuts
// the file at newEnd when the old chain ran to its end (oldFileSize), else zeroes the bytes from
// newEnd to oldEnd and leaves what follows them. Throws faxpage::Error(kWriteFailed).
void ClearVacatedBytes(const std::string& path, std::uint64_t newEnd, std::uint64_t oldEnd,
                       std::uint64_t oldFileSize);

}  // namespace faxpage_python
