// Command-line parsing for faxpage, in the conventions of getopt_long: each command lists the
// options it takes, by long name and optionally a one-letter short name, and whether they take
// a value. Options may stand anywhere among the other words; anything unknown is a usage
// error (exit status 2).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "errors.h"

namespace faxpage {

// One option a command accepts: "--output" with the short name 'o' and a value, "--json" as a
// flag. Commands look options up by their long name.
struct OptionInfo {
  std::string longName;  // with its dashes: "--output"
  char shortName = 0;    // 'o' for -o, or 0 when the option has no short name
  bool takesValue = false;
};

// The parsed words of one command line.
struct Args {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;

  // Whether the flag named by its long name ("--json") was given.
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  // The value of the option named by its long name ("--output"), or null when it was not
  // given. Given twice, the last value counts.
  const std::string* Value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

// Parses words against the options a command accepts, as getopt_long does with argument
// permutation:
//   --name, --name=value, --name value   a long option; an unambiguous prefix of a long name
//                                        stands for it ("--str" for "--strict")
//   -x, -xVALUE, -x VALUE, -xy           short options; flags may be grouped, and a short
//                                        option with a value takes the rest of the word or
//                                        the next word
//   --                                   ends the options: every later word is positional
//   -                                    positional (standard input or output)
// "--help" / "-h" and "--quiet" / "-q" are accepted by every command. Throws UsageError on an
// unknown or ambiguous option, a missing value and a value given to a flag.
Args ParseArgs(const std::vector<std::string>& words, const std::vector<OptionInfo>& accepted);

}  // namespace faxpage
