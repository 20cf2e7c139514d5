// fltLoad: decodes one page of a named fax page file into the host's bitmap. The module only
// finds the page and describes it; the fax codec library does the decoding.
#include "codec_call.h"
#include "format/page_chain.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "module/entry_points.h"
#include "module/status.h"

extern "C" HOST_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  const HostFile file(request->fileName, host_open::kBinary, host_open::kModeRead);
  if (!file.IsOpen()) return status::kOpenFailed;
  const FileHandle handle = file.handle();

  std::int32_t page = request->pageNumber;
  PageDescription description;
  if (WalkPages(handle, &description, &page, nullptr, nullptr, nullptr, nullptr) !=
      status::kSuccess) {
    return status::kNotFaxFile;
  }

  // The codec names the two codings by its own compression codes.
  const CodecPageDescription codecPage = ForCodec(description);

  // The bitmap's value at 0x10 goes to the codec with the request's own pass-through values. A
  // host that gives no bitmap gets the codec's refusal rather than a crash here.
  HostBitmap* bitmap = request->bitmap;
  const std::int32_t bitmapValue10 = bitmap != nullptr ? bitmap->codecOptions : 0;
  return codecLoadPage(request, handle, &codecPage, request->value5C, bitmap, request->value08,
                       bitmapValue10, request->value0C);
}
