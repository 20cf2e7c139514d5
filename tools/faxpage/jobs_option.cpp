/*
 * Turns the text given to -j into a thread count, or asks the machine when the option is absent.
 */
#include "jobs_option.h"

#include <charconv>

#include "errors.h"
#include "faxpage-io/task_pool.h"

namespace faxpage {

const OptionInfo kJobsOption{"--jobs", 'j', true};

int JobsOption(const Args& args) {
  const std::string* value = args.Value(kJobsOption.longName);
  if (value == nullptr) return io::MachineThreads();
  int jobs = 0;
  const char* end = value->data() + value->size();
  const auto [at, fault] = std::from_chars(value->data(), end, jobs);
  // Text behind the number fails too: "4x" parses as 4 but leaves at short of end.
  if (fault != std::errc() || at != end || jobs < 1 || jobs > 1024)
    throw UsageError("-j takes a number of threads from 1 to 1024, not \"" + *value + "\"");
  return jobs;
}

}  // namespace faxpage
