// Test fixtures: crafted fax page files built byte by byte, written to real files on disk in a
// private temporary folder, and read back for inspection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/page_header.h"

namespace faxtest {

using Bytes = std::vector<std::uint8_t>;

// One page of a crafted file. Sizes default to those of the bytes given; the overrides write
// other values into the header without changing the body (for damaged files).
struct PageRecipe {
  std::uint16_t width = 32;
  std::uint16_t height = 16;
  std::uint8_t compression = 1;
  std::uint8_t fineResolution = 1;
  std::uint8_t signature2 = 0x64;
  Bytes data = Bytes(8, 0xAA);
  std::uint8_t thumbRowBytes = 0;
  std::uint8_t thumbRows = 0;
  Bytes thumbnail;  // thumbRowBytes * thumbRows bytes when left empty: 0xFF filled
  Bytes extra;      // an extra block after the thumbnail
  std::optional<std::uint16_t> pageCount;  // default: the number of pages in the file
  std::optional<std::uint32_t> dataSizeField;
  std::optional<std::uint32_t> extraSizeField;
};

// The 128 header bytes of recipe placed at position in a file of pageTotal pages.
PageHeader BuildHeader(const PageRecipe& recipe, std::uint32_t position, std::uint16_t pageTotal);

// A whole file: each page's header, data, thumbnail and extra block, one after the other.
Bytes BuildFaxFile(const std::vector<PageRecipe>& pages);

// Offsets at which each page of BuildFaxFile(pages) starts.
std::vector<std::uint32_t> PagePositions(const std::vector<PageRecipe>& pages);

// The header stored at position of a file's bytes.
PageHeader HeaderAt(const Bytes& file, std::uint32_t position);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name as a string, for the host's narrow file names.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

}  // namespace faxtest
