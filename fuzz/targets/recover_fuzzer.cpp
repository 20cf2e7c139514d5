// libFuzzer target: recovering the pages of a file made of the input's bytes (see CheckRecover
// in cases.h).
#include "fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return faxfuzz::RunCase(faxfuzz::CheckRecover, data, size);
}
