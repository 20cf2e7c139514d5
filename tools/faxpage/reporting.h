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

// Words for a library error about a file, from the cause the library recorded: a folder is
// named as one, a file that cannot be opened is explained by the operating system's reason ("No
// such file or directory"), a file that is no fax page file says so, anything else keeps the
// library's message.
std::string DescribeFileError(const Error& error);

}  // namespace faxpage
