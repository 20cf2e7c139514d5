// What faxpage recover tells about a recovery: one line per page and per stretch of lost
// bytes on standard error, then the totals; with --report the same as one JSON object.
#pragma once

#include <string>

#include "faxpage/recover.h"

namespace faxpage {

// Prints the summary of report about the file shown as input, whose pages went to output.
void PrintRecoverySummary(const RecoveryReport& report, const std::string& input,
                          const std::string& output);

// The report as a JSON object (always valid JSON, file names included), ending with a newline.
std::string RecoveryJson(const RecoveryReport& report, const std::string& input,
                         const std::string& output);

}  // namespace faxpage
