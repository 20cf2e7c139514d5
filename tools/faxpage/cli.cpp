/*
 * Sorts a command's words into Args in a single pass from left to right. ParseArgs builds an
 * OptionTable from the command's own options and the common ones, then looks up each option word
 * in it. Results are stored under the table's full long name, however the option was typed, so
 * "-h" and "--he" both set "--help". The first error throws, so a caller never gets partly filled
 * Args.
 */
#include "cli.h"

#include <algorithm>

namespace faxpage {
namespace {

// The options every command takes.
const std::vector<OptionInfo>& CommonOptions() {
  static const std::vector<OptionInfo> common = {{"--help", 'h', false}, {"--quiet", 'q', false}};
  return common;
}

// The accepted and common options together, in one table to search.
class OptionTable {
 public:
  explicit OptionTable(const std::vector<OptionInfo>& accepted) : options_(accepted) {
    options_.insert(options_.end(), CommonOptions().begin(), CommonOptions().end());
  }

  // The option whose long name is name, or the only one it is a prefix of.
  const OptionInfo& FindLong(const std::string& name) const {
    // An exact match returns at once, even after prefix matches were counted, so an option whose
    // name begins a longer one can still be reached.
    const OptionInfo* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const OptionInfo& option : options_) {
      if (option.longName == name) return option;
      if (option.longName.compare(0, name.size(), name) == 0) {
        prefixMatch = &option;
        ++prefixMatches;
      }
    }
    if (prefixMatches == 1) return *prefixMatch;
    if (prefixMatches > 1) throw UsageError("option " + name + " is ambiguous");
    throw UsageError("unknown option " + name);
  }

  const OptionInfo& FindShort(char name) const {
    const auto it =
        std::find_if(options_.begin(), options_.end(),
                     [name](const OptionInfo& option) { return option.shortName == name; });
    if (it == options_.end()) throw UsageError(std::string("unknown option -") + name);
    return *it;
  }

 private:
  std::vector<OptionInfo> options_;
};

}  // namespace

Args ParseArgs(const std::vector<std::string>& words, const std::vector<OptionInfo>& accepted) {
  const OptionTable table(accepted);
  Args args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is shorter than two characters and so lands here as positional.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // The value of an option: the rest of its word when there is one, else the next word.
    auto valueOf = [&](const std::string& name, const std::string* inlineValue) -> std::string {
      if (inlineValue != nullptr) return *inlineValue;
      if (i + 1 >= words.size()) throw UsageError("option " + name + " needs a value");
      // Advancing the loop's own i consumes the next word, so it is taken as the value even when
      // it begins with a dash or is "--".
      return words[++i];
    };
    if (word[1] == '-') {
      const std::size_t eq = word.find('=');
      const OptionInfo& option = table.FindLong(word.substr(0, eq));
      // "--output=" gives an empty value and does not take the next word; only a missing "=" does.
      const std::string inlineValue = eq == std::string::npos ? "" : word.substr(eq + 1);
      if (option.takesValue) {
        args.values[option.longName] =
            valueOf(option.longName, eq == std::string::npos ? nullptr : &inlineValue);
      } else if (eq != std::string::npos) {
        throw UsageError("option " + option.longName + " takes no value");
      } else {
        args.flags.insert(option.longName);
      }
      continue;
    }
    for (std::size_t at = 1; at < word.size(); ++at) {
      const OptionInfo& option = table.FindShort(word[at]);
      if (!option.takesValue) {
        args.flags.insert(option.longName);
        continue;
      }
      // With 'q' a flag and 'o' taking a value, "-qofile" sets --quiet at 1, then at 2 takes
      // "file"; an empty rest means the next word.
      const std::string rest = word.substr(at + 1);
      args.values[option.longName] =
          valueOf(std::string("-") + word[at], rest.empty() ? nullptr : &rest);
      break;
    }
  }
  return args;
}

}  // namespace faxpage
