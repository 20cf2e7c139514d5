// Fax page files for the fault matrix (real pages written by fltSave without faults) and the
// checks that the pages of such a file survived an edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_bitmap.h"
#include "loaded_page.h"
#include "module/requests.h"
#include "raw_chain.h"
#include "scratch.h"
#include "support/bit_page.h"

namespace faultmatrix {

// A page of width x height with a pattern of strokes that depends on seed, to be saved from a
// faxtest::SourceBitmap.
faxtest::BitPage PatternPage(int width, int height, int seed);

// fltSave of bitmap into path, appending when append is true, Group 4 when format is kFormatGroup4.
std::int32_t SavePage(const std::string& path, HostBitmap* bitmap, std::int32_t format,
                      bool append);

// A file whose pages are these bitmaps, saved one after the other.
faxfuzz::Bytes SavedFile(const std::string& path, const std::vector<HostBitmap*>& pages);

// What a file held before an edit: its bytes, its chain and every page as it loads.
struct Snapshot {
  faxfuzz::Bytes bytes;
  std::vector<faxfuzz::RawPage> chain;
  std::vector<faxfuzz::LoadedPage> loads;
};
Snapshot Take(const std::string& path);

// Empty when page index of after (0-based) holds exactly page index of before, apart from its
// page count, and loads as it did; else what differs. Pages that moved (shift bytes towards the
// start of the file) must have their offsets lowered by that shift as well.
std::string SamePage(const Snapshot& before, std::size_t from, const Snapshot& after,
                     std::size_t to);

}  // namespace faultmatrix
