#include "cli.h"

namespace faxpage {

Args ParseArgs(const std::vector<std::string>& words, const OptionInfo& accepted) {
  Args args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word;
    std::string inlineValue;
    bool hasInlineValue = false;
    if (const auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
      hasInlineValue = true;
    }
    if (accepted.valued.count(name) != 0) {
      if (hasInlineValue) {
        args.values[name] = inlineValue;
      } else if (i + 1 < words.size()) {
        args.values[name] = words[++i];
      } else {
        throw UsageError("option " + name + " needs a value");
      }
    } else if ((accepted.flags.count(name) != 0 || name == "--help") && !hasInlineValue) {
      args.flags.insert(name);
    } else {
      throw UsageError("unknown option " + word);
    }
  }
  return args;
}

}  // namespace faxpage
