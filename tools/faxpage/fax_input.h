// Fax page files as input to create and add, their pages appended through the library's
// CopyOfPage (faxpage/page_copy.h) with the tool's messages.
#pragma once

#include <optional>
#include <string>

#include "faxpage/fax_file.h"
#include "faxpage/records.h"
#include "std_streams.h"

namespace faxpage {

// Whether the input is a fax page file (it starts with a page header) rather than an image.
bool IsFaxInput(const InputFile& input);

// The number of pages of a fax page file given as input; a FileError when it cannot be read.
int FaxInputPages(const InputFile& input);

// Appends every page of source to target, open for appending and holding existing pages, as
// CopyOfPage gives them (a damaged page coded anew with a warning, its lost rows white). Errors are
// FileErrors naming source or, for writing, targetName. Returns the number of pages appended.
int AppendFaxInput(const InputFile& source, FaxFile& target, const std::string& targetName,
                   int existing, std::optional<Coding> coding);

}  // namespace faxpage
