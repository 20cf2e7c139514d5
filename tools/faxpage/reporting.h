// How faxpage speaks to people: errors and warnings on standard error, each naming the file
// and the cause in words.
#pragma once

#include <cstdint>
#include <string>

namespace faxpage {

// Prints "faxpage: FILE: message" on standard error.
void ReportError(const std::string& file, const std::string& message);
// Prints "faxpage: warning: FILE: message" on standard error.
void ReportWarning(const std::string& file, const std::string& message);

// Words for an entry point's status about file: a file that cannot be opened is explained by
// the operating system's reason ("No such file or directory"), anything else by the status.
std::string DescribeFileStatus(const std::string& file, std::int32_t status);

// "N rows from row R on could not be decoded and are left white" for a damaged page.
std::string DescribeDamage(int damagedRows, int firstDamagedRow);

}  // namespace faxpage
