// The library's load and unload hook. The module keeps no state, so there is nothing to set up
// or tear down: it answers 1 (success) to every reason it is called with.
#include <cstdint>

#include "host/call.h"

#if defined(_WIN32)
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
#else
extern "C" HOST_EXPORT int DllMain(void* /*instance*/, unsigned long /*reason*/,
                                   void* /*reserved*/) {
  return 1;
}
#endif
