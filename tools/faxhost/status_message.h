// Words for the statuses the entry points return: the module's own codes and, passed through
// unchanged, those of the fax codec library. Both tables live with the code that raises them;
// this only chooses between them.
#pragma once

#include <cstdint>
#include <string>

#include "faxcodec/codec_status.h"

namespace faxhost {

// Codec status for data that could not all be decoded; the rows before the fault are kept.
inline constexpr std::int32_t kDamagedData = codec_status::kCodecDamagedData;

// A short English description of status, for messages such as "FILE: <description>".
std::string DescribeStatus(std::int32_t status);

}  // namespace faxhost
