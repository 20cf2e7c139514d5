// fltInfo: whether a file the host opened is a fax page file, what one of its pages looks like
// and, when asked, how many pages the file has.
#include "compression_name.h"
#include "format/format_status.h"
#include "format/page_chain.h"
#include "module/entry_points.h"
#include "module/status.h"

// The walk's result passes through unchanged: its codes are the module's own.
static_assert(format_status::kSuccess == status::kSuccess);
static_assert(format_status::kNotFaxFile == status::kNotFaxFile);

namespace {

constexpr char kGroup3Name[] = "CCITT Group 3 Fax";
constexpr char kGroup4Name[] = "CCITT Group 4 Fax";
static_assert(sizeof(kGroup3Name) <= sizeof(FileInfo::compressionName));

// Pages in the file (at most 32767), or 0 when the count cannot be had.
std::int32_t CountPages(FileHandle handle) {
  std::int32_t total = kLastPageNumber;
  hostSeek(handle, 0, host_seek::kFromStart);
  PageDescription ignored;
  if (WalkPages(handle, &ignored, &total, nullptr, nullptr, nullptr, nullptr) != 1) return 0;
  return total;
}

}  // namespace

extern "C" HOST_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  const FileHandle handle = request->handle;
  std::int32_t total = 0;
  if (request->options != nullptr && (request->options->infoFlags & kHostOptionCountPages) != 0) {
    total = CountPages(handle);
  }

  std::int32_t reached = request->pageNumber;
  hostSeek(handle, 0, host_seek::kFromStart);
  PageDescription description;
  const std::int32_t walked =
      WalkPages(handle, &description, &reached, nullptr, nullptr, nullptr, nullptr);
  if (walked != status::kSuccess) return walked;

  const char* name = nullptr;
  if (description.format == kFormatGroup3) {
    name = kGroup3Name;
  } else if (description.format == kFormatGroup4) {
    name = kGroup4Name;
  } else {
    return status::kNotFaxFile;
  }

  FileInfo* info = request->info;
  info->format = description.format;
  CopyCompressionName(info->compressionName, name);
  info->pageNumber = reached;
  if (total != 0) info->pageTotal = total;
  info->width = description.width;
  info->height = description.height;
  info->bitsPerPixel = description.bitsPerPixel;
  info->field3C = (description.flags & 0x1) != 0 ? 0 : 2;
  info->field40 = (description.flags & 0x2) != 0 ? 0 : 1;
  const std::uint32_t rowBytes =
      ((static_cast<std::uint32_t>(info->width) * static_cast<std::uint32_t>(info->bitsPerPixel) +
        31) >>
       3) &
      ~3u;
  info->imageSize = rowBytes * static_cast<std::uint32_t>(info->height);
  info->xResolution = description.xResolution;
  info->yResolution = description.yResolution;
  info->hostFlags |= kFileInfoFlagFilled;
  return status::kSuccess;
}
