// The faxpage commands. Each takes its parsed arguments and returns the process exit status;
// usage mistakes are thrown as UsageError.
#pragma once

#include "cli.h"

namespace faxpage {

int RunInfo(const Args& args);
int RunExtract(const Args& args);
int RunCreate(const Args& args);
int RunAdd(const Args& args);
int RunDelete(const Args& args);
int RunThumbs(const Args& args);
int RunCheck(const Args& args);
int RunConvert(const Args& args);
int RunRecover(const Args& args);
int RunText(const Args& args);

}  // namespace faxpage
