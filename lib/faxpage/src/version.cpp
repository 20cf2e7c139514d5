/*
 * Returns the version text that FAXPAGE_VERSION_STRING held at compile time.
 */
#include "faxpage/version.h"

namespace faxpage {

const char* Version() noexcept {
  return FAXPAGE_VERSION_STRING;
}

}  // namespace faxpage
