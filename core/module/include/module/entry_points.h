// The filter module's exported entry points: all that a host calls. Each takes one host record,
// does all its work inside the call and returns a status (1 is success; see filter/status.h).
#pragma once

#include <cstdint>

#include "host/call.h"
#include "module/requests.h"

extern "C" {

// Describes one page of a file the host opened (and counts the pages when asked).
HOST_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request);

// Decodes one page of a named file into the host's bitmap.
HOST_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request);

// Saves a 1-bit bitmap as a new file or as a page appended to an existing one.
HOST_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest* request);

// Removes one page from a file, compacting it in place.
HOST_EXPORT std::int32_t HOST_CALL fltDeletePage(DeleteRequest* request);

}  // extern "C"
