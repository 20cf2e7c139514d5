// Errors of the faxpage library. Every operation that cannot do what it was asked throws
// faxpage::Error, whose code says what went wrong and whose message names the cause (and the
// page, where one is concerned) in words fit to show a user. A page whose data are damaged is
// not an error: decoding reports it in the result (see DecodedPage).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "faxpage/export.h"

namespace faxpage {

enum class ErrorCode {
  kOpenFailed,      // the file does not exist or cannot be opened as asked
  kCreateFailed,    // the file cannot be created
  kNotFaxFile,      // the file does not start with a page header
  kReadFailed,      // a read reported an error or came back short
  kWriteFailed,     // a write reported an error or came back short
  kNoSuchPage,      // a page index outside the file
  kLastPage,        // the deletion would leave the file without pages
  kFileFull,        // the file already holds 32,767 pages, the most an append can reach
  kImpossibleSize,  // a page's recorded sizes cannot be (the chain does not run forward there,
                    // or a page would end beyond 4 GiB)
  kBadImage,        // an image the codec cannot take (geometry, bits per pixel)
  kReadOnly,        // a change asked of a file opened for reading
  kDamagingMove,    // a deletion would move a page whose codes run past its recorded size and
                    // beyond its end: the move takes only the recorded bytes and damages it
};

// A short English description of a code ("not a fax page file"), for messages that have no
// more particular words; never null.
FAXPAGE_API const char* Describe(ErrorCode code) noexcept;

class FAXPAGE_API Error : public std::runtime_error {
 public:
  Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ErrorCode code() const noexcept { return code_; }

 private:
  ErrorCode code_;
};

}  // namespace faxpage
