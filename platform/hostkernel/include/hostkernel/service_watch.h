// Where the host kernel's services let a watcher see and steer their calls. The installed
// library is built without FAXPAGE_HOST_TEST_SEAM: every hook below is an empty inline function
// and the compiler removes it, so the services the tool, the libraries and the Python package
// run on carry no counter, read no environment variable and can be made to fail by nobody.
// The test host kernel (testing/hostkernel) builds the same sources with the macro defined and
// links the watcher that counts calls and plays planned faults.
#pragma once

#include <optional>

namespace hostkernel {

// The services a watcher can count and make fail.
enum class HostOperation : int { kOpen, kClose, kRead, kWrite, kSeek, kAllocate };
inline constexpr int kHostOperationCount = 6;

// What a planned fault does to a call.
enum class FaultKind : int {
  kFail,   // open and seek return -1, read and write -1 with nothing moved, allocation null
  kShort,  // read and write move half the bytes asked (rounded down) and report that count
};

namespace detail {

#if defined(FAXPAGE_HOST_TEST_SEAM)
// Counts one call of op and returns the fault planned for it, if any.
std::optional<FaultKind> NextCall(HostOperation op);
void NoteHandleOpened();
void NoteHandleClosed();
void NoteAllocation();
void NoteRelease();
#else
inline std::optional<FaultKind> NextCall(HostOperation) {
  return std::nullopt;
}
inline void NoteHandleOpened() {}
inline void NoteHandleClosed() {}
inline void NoteAllocation() {}
inline void NoteRelease() {}
#endif

}  // namespace detail
}  // namespace hostkernel
