// The process-wide decode limits (see faxpage/limits.h).
#include <mutex>

#include "faxpage/limits.h"

namespace faxpage {
namespace {

std::mutex defaultsLock;
DecodeLimits defaults;

}  // namespace

DecodeLimits DefaultDecodeLimits() {
  const std::lock_guard<std::mutex> held(defaultsLock);
  return defaults;
}

void SetDefaultDecodeLimits(const DecodeLimits& limits) {
  const std::lock_guard<std::mutex> held(defaultsLock);
  defaults = limits;
}

}  // namespace faxpage
