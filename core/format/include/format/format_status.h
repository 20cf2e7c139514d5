// What the page format's own operations report. The values are those of the module's status
// codes for the same outcomes, so the entry points pass them on unchanged; the module checks
// that the two tables agree.
#pragma once

#include <cstdint>

namespace format_status {
inline constexpr std::int32_t kSuccess = 1;
inline constexpr std::int32_t kNotFaxFile = -9;  // first header short or without signature
}  // namespace format_status
