// Copies a compression name into the host's record: with lstrcpyA where the module runs as a
// Windows library, as the host toolkit expects, and with the standard library elsewhere.
#pragma once

#include <cstring>

#if defined(_WIN32)
extern "C" __declspec(dllimport) char* __stdcall lstrcpyA(char* destination, const char* source);
#endif

inline void CopyCompressionName(char* destination, const char* name) {
#if defined(_WIN32)
  lstrcpyA(destination, name);
#else
  std::strcpy(destination, name);
#endif
}
