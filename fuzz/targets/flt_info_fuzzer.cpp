// libFuzzer target: fltInfo on a file made of the input's bytes (see CheckInfo in cases.h).
#include "fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return faxfuzz::RunCase(faxfuzz::CheckInfo, data, size);
}
