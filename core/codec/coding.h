// The two codings of fax page data, as the codec's insides name them.
#pragma once

#include <cstdint>

namespace faxcodec {

enum class Coding : std::uint8_t {
  // ITU-T T.4. Decoded in any of its layouts (one- or two-dimensional, with or without EOLs and
  // fill bits); encoded one-dimensional (modified Huffman) with an EOL before every row and RTC
  // at the end.
  kGroup3,
  // ITU-T T.6: every row coded against the one above it, EOFB at the end.
  kGroup4,
};

}  // namespace faxcodec
