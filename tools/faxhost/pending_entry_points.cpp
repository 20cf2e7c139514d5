// Placeholders for entry points whose module sources are not in this tree yet, so that the
// tool links; each refuses every request. Compiled only while the source is missing.
#include "filter/entry_points.h"

#ifndef FAXHOST_HAVE_LOAD
extern "C" std::int32_t HOST_CALL fltLoad(LoadRequest*) {
  return -1002;
}
#endif
#ifndef FAXHOST_HAVE_SAVE
extern "C" std::int32_t HOST_CALL fltSave(SaveRequest*) {
  return -1002;
}
#endif
