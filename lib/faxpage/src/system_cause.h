// The operating system's reason for a failed call, as an Error carries it. errno is cleared
// before a call whose failure is to be explained, so that a failure the system gave no reason
// for (one the host kernel made up) carries no stale reason.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

#include "faxpage/error.h"

namespace faxpage {

// Clears errno before a call whose failure SystemCause() will explain.
inline void ClearSystemCause() noexcept {
  errno = 0;
}

// errno as an Error's cause; an empty code when it is 0.
inline std::error_code SystemCause() noexcept {
  const int number = errno;
  return number != 0 ? std::error_code(number, std::generic_category()) : std::error_code();
}

// Throws an Error of code whose message is what, then the system's words for errno, and whose
// cause is errno.
[[noreturn]] inline void ThrowSystem(ErrorCode code, const std::string& what) {
  const std::error_code cause = SystemCause();
  throw Error(code, what + cause.message(), cause);
}

}  // namespace faxpage
