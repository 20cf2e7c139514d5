// libFuzzer target: fltSave appending to a file made of the input's bytes (see CheckSave in
// cases.h).
#include "fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return faxfuzz::RunCase(faxfuzz::CheckSave, data, size);
}
