// The codec's boundary with its callers: the compression codes of the host's interface (66
// Group 3, 68 Group 4) turned into the codec's own codings, in this one place.
#pragma once

#include <cstdint>
#include <optional>

#include "coding.h"
#include "host/fax_codec.h"

namespace faxcodec {

// The coding a compression code names, or none for a code the codec does not know.
constexpr std::optional<Coding> CodingOfCompression(std::int32_t compression) {
  switch (compression) {
    case codec_compression::kGroup3:
      return Coding::kGroup3;
    case codec_compression::kGroup4:
      return Coding::kGroup4;
    default:
      return std::nullopt;
  }
}

}  // namespace faxcodec
