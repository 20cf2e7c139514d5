// Calling convention and linkage shared by the module and the host libraries it talks to.
#pragma once

// Every call across a library boundary uses the platform's C calling convention.
#define HOST_CALL

// Marks a function as exported from the shared library that defines it.
#if defined(_WIN32)
#define HOST_EXPORT
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

// True where host records are laid out exactly as on the 32-bit host they were made for.
#define HOST_RECORDS_32BIT (__SIZEOF_POINTER__ == 4)
