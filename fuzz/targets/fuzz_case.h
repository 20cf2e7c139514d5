// The body every fuzz target shares: run one case on the input and abort with its finding, so
// that libFuzzer saves the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "cases.h"

namespace faxfuzz {

inline int RunCase(std::string (*check)(const Bytes&), const std::uint8_t* data, std::size_t size) {
  const std::string finding = check(Bytes(data, data + size));
  if (!finding.empty()) {
    std::fprintf(stderr, "finding: %s\n", finding.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace faxfuzz
