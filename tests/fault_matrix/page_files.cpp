/*
 * Writes patterned fax pages through fltSave and judges whether a page survived an edit. SavedFile
 * builds the file that a test then edits, and Take reads a file back as raw bytes, page chain and
 * loaded pages. SamePage sets one page of the snapshot taken before the edit against one page of
 * the snapshot taken after it, correcting the offsets of a moved page first.
 */
#include "page_files.h"

#include <algorithm>

#include "module/entry_points.h"
#include "support/save_request.h"

namespace faultmatrix {

faxtest::BitPage PatternPage(int width, int height, int seed) {
  faxtest::BitPage page = faxtest::BitPage::White(width, height);
  // Two patterns overlap: four-pixel cells repeating every 28 pixels and four-pixel runs repeating
  // every 23, both slanting left as y grows. With seed 1, row 0 marks x = 24 to 27 by the first
  // rule and x = 0 to 2 and 22 to 25 by the second.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x / 4 + y + seed) % 7 == 0 || (x + 3 * y + seed) % 23 < 4) page.Set(x, y);
  return page;
}

std::int32_t SavePage(const std::string& path, HostBitmap* bitmap, std::int32_t format,
                      bool append) {
  SaveRequest request = faxtest::MakeSaveRequest(path, bitmap, format);
  request.value40 = append ? 2 : 0;
  return fltSave(&request);
}

faxfuzz::Bytes SavedFile(const std::string& path, const std::vector<HostBitmap*>& pages) {
  // Formats alternate from Group 4, so a file of two or more pages holds both codings. The first
  // save does not append; any status other than 1 gives an empty result, which callers can test
  // for.
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (SavePage(path, pages[i], i % 2 == 0 ? kFormatGroup4 : kFormatGroup3, i > 0) != 1) return {};
  return faxfuzz::ReadPrefix(path, std::size_t{1} << 24).value_or(faxfuzz::Bytes{});
}

Snapshot Take(const std::string& path) {
  Snapshot snapshot;
  snapshot.bytes = faxfuzz::ReadPrefix(path, std::size_t{1} << 24).value_or(faxfuzz::Bytes{});
  snapshot.chain = faxfuzz::RawChain(snapshot.bytes);
  // The chain is indexed from 0 but pages are loaded by numbers from 1; loads[i] therefore belongs
  // to chain[i], which SamePage relies on.
  for (std::size_t i = 0; i < snapshot.chain.size(); ++i)
    snapshot.loads.push_back(faxfuzz::LoadPage(path, static_cast<std::int32_t>(i + 1)));
  return snapshot;
}

std::string SamePage(const Snapshot& before, std::size_t from, const Snapshot& after,
                     std::size_t to) {
  if (from >= before.chain.size() || to >= after.chain.size()) return "the page is missing";
  const faxfuzz::RawPage& old = before.chain[from];
  const faxfuzz::RawPage& now = after.chain[to];
  if (old.size != now.size) return "the page changed its size";
  // A page that moved from 5000 to 3000 has a shift of 2000; a page that stayed has 0.
  const std::uint32_t shift = old.position - now.position;
  faxfuzz::Bytes expected(before.bytes.begin() + old.position,
                          before.bytes.begin() + old.position + old.size);
  faxfuzz::Bytes actual(after.bytes.begin() + now.position,
                        after.bytes.begin() + now.position + now.size);
  // The page count may differ; the absolute offsets differ by the shift of a moved page.
  for (const std::size_t count : {101, 102}) expected[count] = actual[count] = 0;
  // The 32-bit little-endian offsets at 89 and 97 count from the start of the file, so after a
  // shift of 2000 an old value of 5128 must read 3128.
  for (const std::size_t offset : {89, 97}) {
    std::uint32_t value = faxfuzz::RawLe32(expected, offset) - shift;
    for (int i = 0; i < 4; ++i) expected[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  if (expected != actual) return "the page's bytes changed";
  if (after.loads[to] != before.loads[from]) return "the page loads differently";
  return {};
}

}  // namespace faultmatrix
