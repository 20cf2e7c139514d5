// The few Windows functions the host program calls, declared here instead of taken from the
// system headers. A module handle is an opaque pointer; GetProcAddress hands back a generic
// function pointer that the caller converts to the entry point's real type.
#pragma once

extern "C" {

struct Win32Module;                 // a loaded library
using Win32Procedure = void (*)();  // an exported procedure, type unknown

__declspec(dllimport) Win32Module* __stdcall LoadLibraryA(const char* fileName);
__declspec(dllimport) Win32Procedure
    __stdcall GetProcAddress(Win32Module* module, const char* nameOrOrdinal);
__declspec(dllimport) int __stdcall FreeLibrary(Win32Module* module);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);

}  // extern "C"
