// The operating system's reason for a failed call, as an Error carries it. errno is cleared
// before a call whose failure is to be explained, so that a failure the system gave no reason
// for (one the host kernel made up) carries no stale reason.
#pragma once

#include <cerrno>
#include <system_error>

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

}  // namespace faxpage
