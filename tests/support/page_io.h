// Test pages through the module's entry points, as a host uses them: a BitPage saved into a
// file with fltSave, page N of a file loaded with fltLoad into a BitPage, and fltInfo's
// description of a page. Whoever links this links the module (faxmodule) too.
#pragma once

#include <cstdint>
#include <string>

#include "module/requests.h"
#include "support/bit_page.h"

namespace faxtest {

// The page as a file keeps it: its width rounded down to a multiple of 16, its height cut to
// the 16 bits a header records.
inline BitPage Recorded(const BitPage& page) {
  return page.Cropped(page.width & ~15, page.height & 0xFFFF);
}

// fltSave of page into path at 204 x yResolution dpi in format (70 Group 4, 69 Group 3), with
// value40 as the request's append condition (0 creates or replaces the file, 2 appends).
// Returns fltSave's answer.
std::int32_t SavePage(const std::string& path, const BitPage& page, std::int32_t format,
                      std::int32_t yResolution, std::int32_t value40 = 0);

// Page number of path as fltLoad decodes it (0 x 0 when it decodes none); status receives
// fltLoad's answer. The bitmap fltLoad filled is released.
BitPage LoadPage(const std::string& path, std::int32_t number, std::int32_t& status);

// The same, expecting fltLoad to succeed (a failure is reported against the page number).
BitPage LoadPage(const std::string& path, std::int32_t number);

// What fltInfo says of page number of path, opened through the host's file services, with page
// counting asked for.
struct PageInfo {
  bool opened = false;      // the host opened the file
  std::int32_t status = 0;  // fltInfo's answer
  FileInfo info{};
};
PageInfo DescribePage(const std::string& path, std::int32_t number);

}  // namespace faxtest
