// What libtiff said last on this thread: it reports through process-wide handlers, which keep
// the text of the last error of each thread so that a failed call can say why.
#pragma once

#include <string>

namespace faxpage::io {

// Installs the handlers (once more is harmless) and forgets this thread's last error.
void InstallTiffHandlers();
// Forgets this thread's last error, before a call whose failure is to be explained.
void ClearTiffError();
// The last error libtiff reported on this thread, or fallback when it reported none.
std::string TiffError(const char* fallback);

}  // namespace faxpage::io
