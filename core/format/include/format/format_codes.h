// Format codes: the host's names for the two variants of the fax page file. A page description
// carries one, and the host's request and information records use the same values.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kFormatGroup3 = 69;
inline constexpr std::int32_t kFormatGroup4 = 70;
