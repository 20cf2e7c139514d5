// The one loop that copies a descriptor's bytes into another, and the system's temporary
// folder, shared by StreamCopy, Replacement and the public copies of stream_copy.h.
#pragma once

#include <cstdint>
#include <string>

namespace faxpage {

// What a failed read or write is called at the front of its Error's message ("reading: ",
// say); the system's words for the cause follow.
struct CopyWords {
  const char* reading;
  const char* writing;
};

// Copies from's bytes, from its position to its end (or limit bytes, whichever comes first), to
// to at its position, going on after interrupted and partial reads and writes; the number of
// bytes copied. Throws Error(kReadFailed) or Error(kWriteFailed) with words' prefix and the
// system's cause.
std::uint64_t CopyDescriptor(int from, int to, const CopyWords& words,
                             std::uint64_t limit = UINT64_MAX);

// The system's temporary folder: TMPDIR, else /tmp.
std::string TemporaryFolder();

}  // namespace faxpage
