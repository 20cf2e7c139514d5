// The module's status codes. Every entry point returns one of these or, unchanged, a status of
// the fax codec library. This table is the one place their meaning is written down; hosts turn
// statuses into messages from it. It depends on nothing, so that every layer of the module and
// every host can use it.
#pragma once

#include <cstdint>

namespace status {
inline constexpr std::int32_t kSuccess = 1;
inline constexpr std::int32_t kNoMemory = -1;          // no working buffer could be had
inline constexpr std::int32_t kShortWrite = -5;        // a write returned fewer bytes than asked
inline constexpr std::int32_t kShortRead = -7;         // a read returned fewer bytes than asked
inline constexpr std::int32_t kNoFileName = -8;        // no file name given
inline constexpr std::int32_t kNotFaxFile = -9;        // first header short or without signature
inline constexpr std::int32_t kOpenFailed = -10;       // an existing file did not open
inline constexpr std::int32_t kImpossibleSize = -13;   // a page's recorded sizes cannot be
inline constexpr std::int32_t kCreateFailed = -14;     // the file could not be created
inline constexpr std::int32_t kBadBitsPerPixel = -27;  // bits per pixel other than 1
inline constexpr std::int32_t kNoSuchPage = -310;      // the requested page does not exist
inline constexpr std::int32_t kLastPage = -311;        // the file would be left without pages
inline constexpr std::int32_t kFileFull = -312;        // the file already holds 32,767 pages

// A short English description of a module status, or null for a code the module does not raise
// itself (a codec status, for instance).
constexpr const char* Describe(std::int32_t code) {
  switch (code) {
    case kSuccess:
      return "success";
    case kNoMemory:
      return "not enough memory for a working buffer";
    case kShortWrite:
      return "a write to the file came back short";
    case kShortRead:
      return "a read from the file came back short";
    case kNoFileName:
      return "no file name given";
    case kNotFaxFile:
      return "not a fax page file";
    case kOpenFailed:
      return "the file could not be opened";
    case kImpossibleSize:
      return "the page has an impossible size";
    case kCreateFailed:
      return "the file could not be created";
    case kBadBitsPerPixel:
      return "bits per pixel must be 1";
    case kNoSuchPage:
      return "the page does not exist";
    case kLastPage:
      return "the file would be left without pages";
    case kFileFull:
      return "the file already holds the most pages a file can hold (32767)";
    default:
      return nullptr;
  }
}
}  // namespace status
