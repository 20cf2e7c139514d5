/*
 * Looks a status up in the module's table, then the codec's, and falls back to its number.
 */
#include "faxhost/status_message.h"

#include "faxcodec/codec_status.h"
#include "filter/status.h"

namespace faxhost {

std::string DescribeStatus(std::int32_t code) {
  if (const char* text = status::Describe(code)) return text;
  if (const char* text = codec_status::Describe(code)) return text;
  return "unexpected status " + std::to_string(code);
}

}  // namespace faxhost
