// Opening a fax page file from an open descriptor (see FaxFile::OpenDescriptor).
#include <fcntl.h>
#include <sys/stat.h>

#include "faxpage/stream_copy.h"
#include "file_state.h"
#include "system_cause.h"

namespace faxpage {

FaxFile FaxFile::OpenDescriptor(int descriptor, const std::string& name) {
  struct stat info {};
  ClearSystemCause();
  if (::fstat(descriptor, &info) != 0)
    throw Error(ErrorCode::kOpenFailed, "cannot open the file", SystemCause());
  if (S_ISDIR(info.st_mode))
    throw Error(ErrorCode::kOpenFailed, "the file is a folder",
                std::make_error_code(std::errc::is_a_directory));
  auto state = std::make_unique<State>();
  state->path = name;
  if (S_ISREG(info.st_mode)) {
    // A copy of the descriptor keeps the file reachable by name should the caller close its own.
    ClearSystemCause();
    state->heldDescriptor = Descriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (state->heldDescriptor.get() < 0)
      throw Error(ErrorCode::kOpenFailed, "cannot open the file", SystemCause());
    state->openedAs = DescriptorPath(state->heldDescriptor.get());
  } else {
    // A pipe or a socket cannot be read twice, nor seeked in: its bytes go into a file that can.
    state->streamCopy.emplace(StreamCopy::Read(descriptor));
    state->openedAs = state->streamCopy->path();
  }
  state->OpenAndIndex(host_open::kBinary, host_open::kModeRead, false);
  return FaxFile(std::move(state));
}

}  // namespace faxpage
