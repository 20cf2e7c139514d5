// How faxpage speaks to people: errors and warnings on standard error, each naming the file
// and the cause in words.
#pragma once

#include <string>

#include "errors.h"
#include "faxpage/error.h"

namespace faxpage {

// Prints "faxpage: FILE: message" on standard error.
void ReportError(const FileError& error);
// With quiet set, warnings and progress are left out: scripts see errors only.
void SetQuiet(bool quiet);
bool Quiet();

// Prints "faxpage: warning: FILE: message" on standard error, unless quiet.
void ReportWarning(const std::string& file, const std::string& message);

// Words for what went wrong with file: a folder is named as one, a file that cannot be opened
// is explained by the operating system's reason ("No such file or directory"), anything else
// by the library's description of code.
std::string DescribeFileProblem(const std::string& file, ErrorCode code);

// Throws a FileError about file that describes code as DescribeFileProblem does, after context
// ("page 3: ") when given.
[[noreturn]] void ThrowFileProblem(ErrorCode code, const std::string& file,
                                   const std::string& context = "");
// The same for a file opened at path that messages name shownName (a temporary copy of
// standard input, for one).
[[noreturn]] void ThrowFileProblem(ErrorCode code, const std::string& path,
                                   const std::string& shownName, const std::string& context);

// "N rows from row R on could not be decoded and are left white" for a damaged page.
std::string DescribeDamage(int damagedRows, int firstDamagedRow);

}  // namespace faxpage
