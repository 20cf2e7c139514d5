// How faxpage speaks to people: errors and warnings on standard error, each naming the file
// and the cause in words.
#pragma once

#include <string>
#include <system_error>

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

// The tool's one wording for a file it cannot use, whichever command meets it, so that every
// command says the same words for the same situation:
//   a folder given as a file             "is a folder, not a file"
//   a file that does not exist           "No such file or directory"
//   a file that cannot be opened         the system's reason: "Permission denied", "Too many
//                                        levels of symbolic links", ...
//   a file that is no fax page file      "not a fax page file"
// DescribeCause words a system's reason, DescribeFileError a library error about a file from
// the cause it recorded (anything other than the situations above keeps the library's message).
std::string DescribeCause(const std::error_code& cause);
std::string DescribeFileError(const Error& error);

// Throws the FileError for name when it is a folder, in the words above: the commands call it
// on every file they read or edit before they open it, since a folder opens for reading and
// some readers (the image readers) would only find that it holds no image.
void RefuseFolder(const std::string& name);

}  // namespace faxpage
