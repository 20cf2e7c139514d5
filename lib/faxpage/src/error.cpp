/*
 * Turns error codes into fixed English phrases, and a whole error into its code's phrase plus the
 * system's reason where one was recorded.
 */
#include "faxpage/error.h"

namespace faxpage {

// The phrases are string literals, so the pointer stays valid for the whole run and nothing is
// allocated, which lets this be noexcept.
const char* Describe(ErrorCode code) noexcept {
  switch (code) {
    case ErrorCode::kOpenFailed:
      return "the file could not be opened";
    case ErrorCode::kCreateFailed:
      return "the file could not be created";
    case ErrorCode::kNotFaxFile:
      return "not a fax page file";
    case ErrorCode::kReadFailed:
      return "a read from the file failed";
    case ErrorCode::kWriteFailed:
      return "a write to the file failed";
    case ErrorCode::kNoSuchPage:
      return "the page does not exist";
    case ErrorCode::kLastPage:
      return "the file would be left without pages";
    case ErrorCode::kFileFull:
      return "the file already holds the most pages a file can hold (32767)";
    case ErrorCode::kImpossibleSize:
      return "the page has an impossible size";
    case ErrorCode::kBadImage:
      return "the image cannot be coded as a fax page";
    case ErrorCode::kReadOnly:
      return "the file was opened for reading only";
    case ErrorCode::kDamagingMove:
      return "moving a page would damage it";
    case ErrorCode::kDamagingEdit:
      return "the change would damage a page the file keeps";
    case ErrorCode::kLocked:
      return "the file is being changed by another faxpage process";
    case ErrorCode::kTooLarge:
      return "the page is larger than the limits set for decoding";
  }
  // Reached only by a value that matches no case above, such as a number cast to ErrorCode.
  return "unknown error";
}

std::string Describe(const Error& error) {
  // Built from the code alone: details the thrower put in its own message, such as a page number,
  // do not appear here.
  std::string text = Describe(error.code());
  // An error_code of value zero tests false, so an error without a system cause gets no trailing
  // colon.
  if (error.cause()) text += ": " + error.cause().message();
  return text;
}

}  // namespace faxpage
