/*
 * Turns each page operation into a zero-initialised request, hands it to one entry point and
 * returns that call's status. Counting and describing share one helper that opens the file and
 * passes a handle, while loading, saving and deleting pass the path. No page data is kept between
 * calls.
 */
#include "faxhost/fax_file.h"

#include "filter/entry_points.h"
#include "filter/status.h"
#include "host/host_file.h"

namespace faxhost {

// Either output may be null, and both are written only on success, so after a failure the caller's
// values are unchanged.
std::int32_t FaxFile::Info(int number, bool count, PageInfo* info, int* total) const {
  const HostFile file(path_);
  if (!file.IsOpen()) return status::kOpenFailed;

  FileInfo fileInfo{};
  HostOptions options{};
  options.infoFlags = count ? kHostOptionCountPages : 0;
  InfoRequest request{};
  request.handle = file.handle();
  request.info = &fileInfo;
  request.pageNumber = number;
  request.options = &options;
  const std::int32_t result = fltInfo(&request);
  if (result != status::kSuccess) return result;

  if (info != nullptr) {
    info->number = fileInfo.pageNumber;
    info->width = fileInfo.width;
    info->height = fileInfo.height;
    info->coding = fileInfo.format == kFormatGroup4 ? Coding::kGroup4 : Coding::kGroup3;
    info->xResolution = fileInfo.xResolution;
    info->yResolution = fileInfo.yResolution;
  }
  // fltInfo leaves the total alone when it could not count; it counts at least one page of a
  // file it accepted.
  if (total != nullptr) *total = fileInfo.pageTotal > 0 ? fileInfo.pageTotal : 1;
  return status::kSuccess;
}

std::int32_t FaxFile::CountPages(int* pages) const {
  // Page 1 is named only because the request needs a page; its description is dropped.
  return Info(1, true, nullptr, pages);
}

std::int32_t FaxFile::DescribePage(int number, PageInfo* info) const {
  return Info(number, false, info, nullptr);
}

std::int32_t FaxFile::LoadPage(int number, Bitmap* bitmap) const {
  LoadRequest request{};
  request.fileName = path_.c_str();
  // The request points at the caller's own record, so the load fills that Bitmap in place.
  request.bitmap = bitmap->record();
  request.pageNumber = number;
  return fltLoad(&request);
}

std::int32_t FaxFile::Save(const Bitmap& bitmap, Coding coding, bool append) const {
  SaveRequest request{};
  request.fileName = path_.c_str();
  request.bitmap = bitmap.record();
  request.bitsPerPixel = 1;
  request.format = coding == Coding::kGroup4 ? kFormatGroup4 : kFormatGroup3;
  // Otherwise flags10 stays zero from the initialisation, which is how Create and Append differ.
  if (append) request.flags10 = kSaveFlag10Append;
  return fltSave(&request);
}

std::int32_t FaxFile::Create(const Bitmap& bitmap, Coding coding) const {
  return Save(bitmap, coding, false);
}

std::int32_t FaxFile::Append(const Bitmap& bitmap, Coding coding) const {
  return Save(bitmap, coding, true);
}

std::int32_t FaxFile::DeletePage(int number) const {
  DeleteRequest request{};
  request.fileName = path_.c_str();
  request.pageNumber = number;
  return fltDeletePage(&request);
}

}  // namespace faxhost
