// Services the filter module imports from the host kernel library: file access by integer
// handle, a per-byte count table, and the working memory the module borrows for one call.
// The module relies on exactly the behaviour documented here and on nothing else.
#pragma once

#include <cstdint>

#include "host/call.h"

// Signed 32-bit handle of the host's file services; a negative value means failure.
using FileHandle = std::int32_t;

// Open flags (a bit set) and permission modes understood by hostOpen.
namespace host_open {
inline constexpr std::int32_t kBinary = 0x8000;
inline constexpr std::int32_t kReadWrite = 0x0002;
inline constexpr std::int32_t kAppend = 0x0008;  // never moves writes to the end of the file
inline constexpr std::int32_t kCreate = 0x0100;
inline constexpr std::int32_t kTruncate = 0x0200;
inline constexpr std::int32_t kModeRead = 0x0100;
inline constexpr std::int32_t kModeWrite = 0x0080;
}  // namespace host_open

// Seek origins understood by hostSeek.
namespace host_seek {
inline constexpr std::int32_t kFromStart = 0;
inline constexpr std::int32_t kFromCurrent = 1;
}  // namespace host_seek

extern "C" {

// Opens a file by name. A fresh handle is positioned at offset 0 whatever the flags.
FileHandle HOST_CALL hostOpen(const char* name, std::int32_t flags, std::int32_t mode);

// Closes a handle; the result is never examined by the module.
std::int32_t HOST_CALL hostClose(FileHandle handle);

// Reads up to count bytes at the current position; fewer at the end of the file.
std::int32_t HOST_CALL hostRead(FileHandle handle, void* buffer, std::int32_t count);

// Writes count bytes at the current position (also on a handle opened with kAppend) and
// returns how many were written. Writing past the end extends the file.
std::int32_t HOST_CALL hostWrite(FileHandle handle, const void* buffer, std::int32_t count);

// Moves the position and returns the new absolute position. An absolute offset (origin 0) is
// a 32-bit file position, so a position computed in wrapping arithmetic lands beyond the end
// of any real file instead of failing; origin 1 moves relative to the current position.
std::int32_t HOST_CALL hostSeek(FileHandle handle, std::int32_t offset, std::int32_t origin);

// A 256-entry table: for each byte of packed 1-bit pixels, how many of its pixels are marked
// (0 to 8). A 1 bit is a black, marked pixel, so the table counts the 1 bits of a byte.
const std::uint8_t* HOST_CALL hostCountTable(void);

// Working memory for the duration of one module call; null when none can be had. A size of 0
// gives a valid, unique pointer. Memory is released with hostRelease (null is allowed).
void* HOST_CALL hostAllocate(std::uint32_t size);
void HOST_CALL hostRelease(void* memory);

}  // extern "C"
