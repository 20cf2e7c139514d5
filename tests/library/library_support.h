// Shared by the library suites: test pages as library bitmaps and back, files saved through
// fltSave, and the module's own reading of a file's chain.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxpage/faxpage.h"
#include "format/page_chain.h"
#include "host/host_file.h"
#include "host/host_kernel.h"
#include "support/bit_page.h"
#include "support/fax_file_builder.h"
#include "support/page_io.h"
#include "support/test_pages.h"

namespace librarytest {

// The names every library suite uses.
using faxpage::Coding;
using faxpage::ErrorCode;
using faxpage::FaxFile;
using faxtest::Bytes;
using faxtest::TempDir;

inline faxpage::Bitmap ToBitmap(const faxtest::BitPage& page, int yDpi = 196) {
  faxpage::Bitmap image = faxpage::Bitmap::White(page.width, page.height);
  image.bits = page.rows;
  image.yDpi = yDpi;
  return image;
}

// The image's pixels as a BitPage (packed rows of (width + 7) / 8 bytes, padding cleared).
inline faxtest::BitPage ToBitPage(const faxpage::Bitmap& image) {
  faxtest::BitPage page = faxtest::BitPage::White(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.row(y), page.stride, page.rows.begin() + std::ptrdiff_t{y} * page.stride);
  page.ClearPadding();
  return page;
}

// Pages the module's walk finds in path (WalkPages from the start, asking for the last page).
inline int ModulePageCount(const std::string& path) {
  HostFile file(path);
  std::int32_t reached = kLastPageNumber;
  if (WalkPages(file.handle(), nullptr, &reached, nullptr, nullptr, nullptr, nullptr) != 1)
    return 0;
  return reached;
}

// Test pages of several sizes and both resolutions.
struct SamplePage {
  faxtest::BitPage page;
  faxpage::Coding coding;
  int yDpi;
};
inline std::vector<SamplePage> SamplePages() {
  return {{faxtest::RandomRuns(1728, 300, 80, 1), faxpage::Coding::kGroup4, 196},
          {faxtest::RandomRuns(1000, 120, 40, 2), faxpage::Coding::kGroup3, 98},
          {faxtest::Alternating(64, 40, true), faxpage::Coding::kGroup4, 98},
          {faxtest::RandomRuns(2048, 70, 200, 3), faxpage::Coding::kGroup3, 196}};
}

// fltSave of every sample into path, the first creating the file.
inline void SaveWithModule(const std::string& path, const std::vector<SamplePage>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int32_t format = samples[i].coding == faxpage::Coding::kGroup4 ? 70 : 69;
    ASSERT_EQ(faxtest::SavePage(path, samples[i].page, format, samples[i].yDpi, i == 0 ? 0 : 2), 1);
  }
}

// The code of the faxpage::Error that call throws; a test failure when it throws none.
template <typename F>
faxpage::ErrorCode CodeOf(F&& call) {
  try {
    call();
  } catch (const faxpage::Error& error) {
    return error.code();
  }
  ADD_FAILURE() << "no faxpage::Error thrown";
  return faxpage::ErrorCode::kBadImage;
}

}  // namespace librarytest
