// Command-line parsing for faxpage: each command names the flags and valued options it takes;
// anything else is a usage error (exit status 2).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "errors.h"

namespace faxpage {

// What a command accepts: flags such as "--json" and options with a value such as "-o".
struct OptionInfo {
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

// Parses words against the options a command accepts. "--" ends the options; "--name=value" and "-o
// value" both give a value. "--help" is always accepted. Throws UsageError on anything unknown.
Args ParseArgs(const std::vector<std::string>& words, const OptionInfo& accepted);

}  // namespace faxpage
