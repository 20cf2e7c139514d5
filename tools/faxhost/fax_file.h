// A fax page file seen through the filter module's four entry points only: describe and count
// pages (fltInfo), load a page into an owned bitmap (fltLoad), create or append (fltSave) and
// delete a page (fltDeletePage). Every call returns the entry point's status (1 is success);
// DescribeStatus turns the others into words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "faxhost/bitmap.h"

namespace faxhost {

enum class Coding { kGroup3, kGroup4 };

// What fltInfo says about one page.
struct PageInfo {
  int number = 0;
  int width = 0;
  int height = 0;
  Coding coding = Coding::kGroup4;
  int xResolution = 0;
  int yResolution = 0;
  bool fine() const { return yResolution >= 196; }
};

class FaxFile {
 public:
  explicit FaxFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Number of pages in the file (at most 32767, the most a file can address).
  std::int32_t CountPages(int* pages) const;

  // Describes page number (1-based). A number beyond the last page describes the last page;
  // info->number says which page was reached.
  std::int32_t DescribePage(int number, PageInfo* info) const;

  // Decodes page number into bitmap. On kDamagedData the bitmap holds what could be decoded
  // and its damagedRows / firstDamagedRow say which rows are missing.
  std::int32_t LoadPage(int number, Bitmap* bitmap) const;

  // Writes bitmap (1 bit per pixel, its resolution set) as the only page of a new file,
  // replacing whatever the path held.
  std::int32_t Create(const Bitmap& bitmap, Coding coding) const;

  // Appends bitmap as a new last page; a missing file or one that is not a fax page file is
  // replaced by a new one-page file.
  std::int32_t Append(const Bitmap& bitmap, Coding coding) const;

  // Removes page number (1-based), or the last page for -1.
  std::int32_t DeletePage(int number) const;

 private:
  std::int32_t Save(const Bitmap& bitmap, Coding coding, bool append) const;
  std::int32_t Info(int number, bool count, PageInfo* info, int* total) const;

  std::string path_;
};

}  // namespace faxhost
