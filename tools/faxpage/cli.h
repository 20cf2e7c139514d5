// Command-line parsing for faxpage: each command names the flags and valued options it takes;
// anything else is a usage error (exit status 2).
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace faxpage {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A mistake in how the tool was called; main prints it with a hint and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a command accepts: flags such as "--json" and options with a value such as "-o".
struct OptionSpec {
  std::set<std::string> flags;
  std::set<std::string> valued;
};

// The parsed words of one command line.
struct Args {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;

  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  // The value of option name, or null when it was not given.
  const std::string* Value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

// Parses words against spec. "--" ends the options; "--name=value" and "-o value" both give
// a value. "--help" is always accepted. Throws UsageError on anything unknown.
Args ParseArgs(const std::vector<std::string>& words, const OptionSpec& spec);

}  // namespace faxpage
