// Status codes of the fax codec library. They are distinct from the filter module's own codes
// (which lie between -1 and -999) so that the module can pass them through unchanged and a host
// can still tell who raised them. Success is 1, as everywhere in the host.
#pragma once

#include <cstdint>

namespace codec_status {
inline constexpr std::int32_t kSuccess = 1;

// The compressed data are damaged: a bad code, a run past the end of a row or ending before
// it, or data that stop early. The rows decoded before the fault are kept, the rest of the page
// is white, and the bitmap's damagedRows / firstDamagedRow say which rows were lost.
inline constexpr std::int32_t kCodecDamagedData = -1001;

// The request cannot be carried out as asked: a null bitmap or handle, an unknown compression
// code, bits per pixel other than 1, or an impossible geometry.
inline constexpr std::int32_t kCodecBadRequest = -1002;

// Working memory for the codec's buffers could not be had.
inline constexpr std::int32_t kCodecNoMemory = -1003;

// A write of compressed data came back short (fewer bytes than asked, or an error).
inline constexpr std::int32_t kCodecWriteFailed = -1004;

// A read of compressed data reported an error (not merely the end of the file).
inline constexpr std::int32_t kCodecReadFailed = -1005;

// A short English description of a codec status, or null for a code the codec does not raise.
constexpr const char* Describe(std::int32_t code) {
  switch (code) {
    case kSuccess:
      return "success";
    case kCodecDamagedData:
      return "the compressed page data are damaged";
    case kCodecBadRequest:
      return "the codec cannot carry out the request as given";
    case kCodecNoMemory:
      return "not enough memory for the codec's buffers";
    case kCodecWriteFailed:
      return "a write of compressed data came back short";
    case kCodecReadFailed:
      return "a read of compressed data failed";
    default:
      return nullptr;
  }
}
}  // namespace codec_status
