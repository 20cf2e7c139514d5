// The tool's one way to fax page files: the faxpage library. Each file is opened and indexed
// once per command; the library's errors become FileErrors that name the file as the user gave
// it and say the cause in words.
#pragma once

#include <new>
#include <string>

#include "errors.h"
#include "faxpage/faxpage.h"
#include "std_streams.h"

namespace faxpage {

// Throws the FileError for a library error about the file shown as shownName, with context
// ("page 3: ") before the cause in words (DescribeFileError).
[[noreturn]] void ThrowFileError(const Error& error, const std::string& shownName,
                                 const std::string& context = "");

// Runs call, turning a library error into ThrowFileError's FileError, and memory that a page
// too large for the machine could not have into a FileError naming the file; returns what call
// returns.
template <typename Call>
decltype(auto) OnFaxFile(const std::string& shownName, Call&& call) {
  try {
    return call();
  } catch (const Error& error) {
    ThrowFileError(error, shownName);
  } catch (const std::bad_alloc&) {
    throw FileError(shownName, "not enough memory");
  }
}

// The input opened for reading and indexed.
FaxFile OpenFaxFile(const InputFile& input);

// Decodes the page at index; a damaged page still gives its decoded rows. A page that cannot be
// read throws a FileError naming the file, one too large for memory a FileError naming the file
// and the page. Safe on several threads at once for distinct pages.
DecodedPage DecodePage(const FaxFile& file, const std::string& shownName, std::size_t index);

// Warns that the page at index is damaged, naming it and the rows lost, when damage says so.
void WarnIfDamaged(const std::string& shownName, std::size_t index, const Damage& damage);

// Throws a FileError naming the page at which the file's chain of pages breaks off (sizes that
// lead back into the file, a header that could not be read), after the pages before it were
// used: the reading commands end with exit status 1 on such a file.
void RequireSoundChain(const FaxFile& file, const std::string& shownName);

}  // namespace faxpage
