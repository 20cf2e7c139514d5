// -j / --jobs: the threads a command that works on pages in parallel runs on.
#pragma once

#include "cli.h"

namespace faxpage {

// The thread count -j / --jobs asks for (a positive number), or every core when not given.
// Throws UsageError for anything else.
int JobsOption(const Args& args);

// The option every command that works on pages in parallel takes.
extern const OptionInfo kJobsOption;

}  // namespace faxpage
