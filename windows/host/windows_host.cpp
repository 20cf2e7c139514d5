// faxpage-host: a small Windows host for the filter library. It loads faxfilter.dll with
// LoadLibraryA, finds each entry point by ordinal with GetProcAddress, as the host toolkit does,
// and runs a session on real files: fltInfo and fltDeletePage on a crafted file; then two pages
// saved into a new file, described with counting, loaded back and compared, one deleted, and
// the rest described and loaded again. Files are opened and bitmaps allocated through the host
// kernel library.
//
// Usage: faxpage-host FILE [LIBRARY]   (FILE and FILE.crafted are created; LIBRARY defaults to
// faxfilter.dll). Exit status 0 when every step gave what a host expects, 1 otherwise.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter_library.h"
#include "host/host_file.h"
#include "host/host_kernel.h"
#include "module/entry_points.h"
#include "module/requests.h"
#include "session_pages.h"

namespace {

int failures = 0;

// Reports one expectation; a failed one makes the program's exit status 1.
[[gnu::format(printf, 2, 3)]] void Check(bool ok, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::printf("%s ", ok ? "  ok  " : "  FAIL");
  std::vprintf(format, arguments);
  std::printf("\n");
  va_end(arguments);
  if (!ok) ++failures;
}

using DllMainEntry = int(__stdcall*)(Win32Module* instance, unsigned long reason, void* reserved);
using InfoEntry = decltype(&fltInfo);
using LoadEntry = decltype(&fltLoad);
using SaveEntry = decltype(&fltSave);
using DeleteEntry = decltype(&fltDeletePage);

// The filter library's exports: name and ordinal.
struct Export {
  const char* name;
  std::uint16_t ordinal;
};
constexpr Export kExports[] = {
    {"DllMain", 1}, {"fltInfo", 100}, {"fltLoad", 101}, {"fltSave", 102}, {"fltDeletePage", 103},
};

struct Filter {
  DllMainEntry dllMain = nullptr;
  InfoEntry info = nullptr;
  LoadEntry load = nullptr;
  SaveEntry save = nullptr;
  DeleteEntry deletePage = nullptr;
};

// Finds every entry point by ordinal, checking that it is there and that its name leads to the
// same procedure. Returns whether all were found.
bool FindEntryPoints(const FilterLibrary& library, Filter& filter) {
  bool all = true;
  for (const Export& entry : kExports) {
    const Win32Procedure byOrdinal = library.ByOrdinal(entry.ordinal);
    const Win32Procedure byName = library.ByName(entry.name);
    Check(byOrdinal != nullptr && byOrdinal == byName, "%s at ordinal %u, also by name", entry.name,
          entry.ordinal);
    all = all && byOrdinal != nullptr;
  }
  filter.dllMain = library.EntryPoint<DllMainEntry>(1);
  filter.info = library.EntryPoint<InfoEntry>(100);
  filter.load = library.EntryPoint<LoadEntry>(101);
  filter.save = library.EntryPoint<SaveEntry>(102);
  filter.deletePage = library.EntryPoint<DeleteEntry>(103);
  return all;
}

bool WriteHostFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const HostFile file(
      name, host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate,
      host_open::kModeWrite);
  const auto size = static_cast<std::int32_t>(bytes.size());
  return file.handle() >= 0 && hostWrite(file.handle(), bytes.data(), size) == size;
}

// Fill byte of FileInfo before each call: fields fltInfo does not write keep it.
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::int32_t kUntouchedWord = static_cast<std::int32_t>(0xA5A5A5A5u);

struct InfoResult {
  std::int32_t status;
  FileInfo info;
};

// fltInfo for one page of a file the host opened read-only, optionally counting the pages.
InfoResult DescribePage(InfoEntry info, const std::string& name, std::int32_t page, bool count) {
  InfoResult result{};
  std::memset(&result.info, kUntouched, sizeof result.info);
  HostOptions options{};
  options.infoFlags = count ? kHostOptionCountPages : 0;
  InfoRequest request{};
  const HostFile file(name, host_open::kBinary, host_open::kModeRead);
  request.handle = file.handle();
  request.info = &result.info;
  request.pageNumber = page;
  request.options = &options;
  result.status = file.handle() < 0 ? -10 : info(&request);
  return result;
}

// What fltInfo must report for one page.
struct ExpectedPage {
  std::int32_t format;  // kFormatGroup3 or kFormatGroup4
  std::int32_t width;
  std::int32_t height;
  std::int32_t yResolution;
};

void CheckInfo(const InfoResult& result, const ExpectedPage& page, std::int32_t pageNumber,
               std::int32_t total, const char* what) {
  const FileInfo& info = result.info;
  const auto rowBytes = ((static_cast<std::uint32_t>(page.width) + 31) >> 3) & ~3u;
  const char* name = page.format == kFormatGroup4 ? "CCITT Group 4 Fax" : "CCITT Group 3 Fax";
  const bool ok = result.status == 1 && info.format == page.format && info.width == page.width &&
                  info.height == page.height && info.bitsPerPixel == 1 &&
                  info.imageSize == rowBytes * static_cast<std::uint32_t>(page.height) &&
                  std::strcmp(info.compressionName, name) == 0 && info.field3C == 0 &&
                  info.field40 == 1 && info.pageNumber == pageNumber && info.pageTotal == total &&
                  info.xResolution == 204 && info.yResolution == page.yResolution &&
                  info.hostFlags == (0xA5A5A5A5u | 0x40u);
  const std::string totalText =
      info.pageTotal == kUntouchedWord ? "untouched" : std::to_string(info.pageTotal);
  Check(ok, "%s: status %d, format %d, %dx%d, \"%s\", page %d, total %s, %dx%d dpi, flags 0x%08X",
        what, static_cast<int>(result.status), static_cast<int>(info.format),
        static_cast<int>(info.width), static_cast<int>(info.height),
        result.status == 1 ? info.compressionName : "-", static_cast<int>(info.pageNumber),
        totalText.c_str(), static_cast<int>(info.xResolution), static_cast<int>(info.yResolution),
        static_cast<unsigned>(info.hostFlags));
}

// fltInfo on a crafted three-page file and on a file that is not a fax page file; then
// fltDeletePage on the crafted file.
void UseCraftedFile(const Filter& filter, const std::string& name) {
  std::printf("a crafted file\n");
  const InfoEntry info = filter.info;
  // Page 1 has the second signature variant, an extra block and a thumbnail; page 3 a full
  // thumbnail. Finding pages 2 and 3 needs all of their sizes.
  const std::vector<CraftedPage> pages = {
      {1728, 1100, 0, 1, 0xC8, 10, 5, 2, 3},
      {864, 500, 1, 0, 0x64, 7, 0, 0, 0},
      {1728, 2200, 1, 1, 0x64, 3, 0, 14, 137},
  };
  const ExpectedPage expected[] = {{kFormatGroup3, 1728, 1100, 196},
                                   {kFormatGroup4, 864, 500, 98},
                                   {kFormatGroup4, 1728, 2200, 196}};
  Check(WriteHostFile(name, CraftFaxFile(pages)), "crafted file written");

  struct Case {
    std::int32_t wanted;
    bool count;
    int reached;  // 1-based
  };
  const Case cases[] = {{1, true, 1}, {2, false, 2}, {3, true, 3}, {9, true, 3}, {0, false, 1}};
  for (const Case& c : cases) {
    const std::string what = "page " + std::to_string(c.wanted) + (c.count ? ", counted" : "");
    CheckInfo(DescribePage(info, name, c.wanted, c.count), expected[c.reached - 1], c.reached,
              c.count ? 3 : kUntouchedWord, what.c_str());
  }

  const std::string other = name + ".tif";
  Check(WriteHostFile(other, {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}),
        "other file written");
  const InfoResult notFax = DescribePage(info, other, 1, true);
  FileInfo untouched;
  std::memset(&untouched, kUntouched, sizeof untouched);
  Check(notFax.status == -9 && std::memcmp(&notFax.info, &untouched, sizeof untouched) == 0,
        "not a fax page file: status %d, record untouched", static_cast<int>(notFax.status));

  // Page 3 moves up over page 2, whatever sizes page 2 has.
  DeleteRequest remove{};
  remove.fileName = name.c_str();
  remove.pageNumber = 2;
  std::int32_t status = filter.deletePage(&remove);
  Check(status == 1, "delete page 2 of 3: status %d", static_cast<int>(status));
  CheckInfo(DescribePage(info, name, 2, true), expected[2], 2, 2, "page 2 after the delete");
  CheckInfo(DescribePage(info, name, 1, true), expected[0], 1, 2, "page 1 after the delete");
  remove.pageNumber = 3;
  status = filter.deletePage(&remove);
  Check(status == -310, "delete page 3 of 2: status %d", static_cast<int>(status));
}

std::int32_t SavePage(SaveEntry save, const std::string& name, const HostBitmap& bitmap,
                      std::int32_t format, bool append) {
  SaveRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.bitsPerPixel = 1;
  request.format = format;
  request.flags10 = append ? kSaveFlag10Append : 0;
  return save(&request);
}

std::int32_t LoadPage(LoadEntry load, const std::string& name, std::int32_t page,
                      HostBitmap& bitmap) {
  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.pageNumber = page;
  return load(&request);
}

void CheckLoaded(LoadEntry load, const std::string& name, std::int32_t page,
                 const HostBitmap& original, const char* what) {
  OwnedBitmap loaded;
  const std::int32_t status = LoadPage(load, name, page, *loaded.get());
  const int row = FirstDifferentRow(*loaded, original);
  Check(status == 1 && row == -1 && (*loaded).damagedRows == 0,
        "load page %d (%s): status %d, %dx%d, %s", static_cast<int>(page), what,
        static_cast<int>(status), static_cast<int>((*loaded).width),
        static_cast<int>((*loaded).height),
        row == -1   ? "same pixels"
        : row == -2 ? "other geometry"
                    : "pixels differ");
  if (row >= 0) std::printf("         first differing row: %d\n", row);
}

// Save two pages, describe them with counting, load both and compare, delete page 1, describe
// and load what is left.
void RunSession(const Filter& filter, const std::string& name) {
  std::printf("session: save, info, load, delete\n");
  OwnedBitmap fine;
  OwnedBitmap standard;
  Check(DrawTextPage(*fine.get(), 1728, 2292, 204, 196, 1) &&
            DrawTextPage(*standard.get(), 864, 1143, 204, 98, 2),
        "bitmaps drawn");
  const ExpectedPage finePage = {kFormatGroup4, 1728, 2292, 196};
  const ExpectedPage standardPage = {kFormatGroup3, 864, 1143, 98};

  std::int32_t status = SavePage(filter.save, name, *fine, kFormatGroup4, false);
  Check(status == 1, "save page 1 (Group 4, fine) into a new file: status %d",
        static_cast<int>(status));
  status = SavePage(filter.save, name, *standard, kFormatGroup3, true);
  Check(status == 1, "append page 2 (Group 3, standard): status %d", static_cast<int>(status));

  CheckInfo(DescribePage(filter.info, name, 1, true), finePage, 1, 2, "info page 1, counted");
  CheckInfo(DescribePage(filter.info, name, 2, true), standardPage, 2, 2, "info page 2, counted");
  CheckLoaded(filter.load, name, 1, *fine, "Group 4");
  CheckLoaded(filter.load, name, 2, *standard, "Group 3");

  DeleteRequest remove{};
  remove.fileName = name.c_str();
  remove.pageNumber = 1;
  status = filter.deletePage(&remove);
  Check(status == 1, "delete page 1: status %d", static_cast<int>(status));
  CheckInfo(DescribePage(filter.info, name, 1, true), standardPage, 1, 1,
            "info page 1 after the delete, counted");
  CheckLoaded(filter.load, name, 1, *standard, "the former page 2");

  // Failures come back through the library boundary as the module's statuses.
  OwnedBitmap unused;
  status = LoadPage(filter.load, name + ".missing", 1, *unused.get());
  Check(status == -10, "load from a missing file: status %d", static_cast<int>(status));
  remove.fileName = nullptr;
  status = filter.deletePage(&remove);
  Check(status == -8, "delete without a file name: status %d", static_cast<int>(status));
  remove.fileName = name.c_str();
  status = filter.deletePage(&remove);
  Check(status == -311, "delete the only page: status %d", static_cast<int>(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: faxpage-host FILE [LIBRARY]\n");
    return 2;
  }
  const std::string name = argv[1];
  const char* libraryName = argc == 3 ? argv[2] : "faxfilter.dll";

  const FilterLibrary library(libraryName);
  if (!library.loaded()) {
    std::printf("  FAIL LoadLibraryA(\"%s\"): error %lu\n", libraryName, library.error());
    return 1;
  }
  std::printf("%s loaded\n", libraryName);
  Filter filter;
  if (!FindEntryPoints(library, filter)) {
    std::printf("FAILED\n");
    return 1;
  }

  bool allOne = true;
  for (unsigned long reason = 0; reason <= 3; ++reason) {
    allOne = allOne && filter.dllMain(library.module(), reason, nullptr) == 1;
  }
  Check(allOne, "DllMain returns 1 for reasons 0 to 3");
  UseCraftedFile(filter, name + ".crafted");
  RunSession(filter, name);

  std::printf("%s\n", failures == 0 ? "all checks passed" : "FAILED");
  return failures == 0 ? 0 : 1;
}
