/*
 * Turns page recipes into the bytes of a fax file and moves such bytes to and from disk.
 * BuildFaxFile and PagePositions both lay a page out as header, data, thumbnail and extra block,
 * and have to agree on that order and on the sizes. The header's size fields can be overridden,
 * but the layout follows the bytes really present. TempDir supplies the folder in which tests put
 * these files.
 */
#include "support/fax_file_builder.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace faxtest {
namespace {

// A thumbnail given in the recipe is used as it is, even when its length differs from
// thumbRowBytes x thumbRows.
Bytes ThumbnailBytes(const PageRecipe& recipe) {
  if (!recipe.thumbnail.empty()) return recipe.thumbnail;
  return Bytes(static_cast<std::size_t>(recipe.thumbRowBytes) * recipe.thumbRows, 0xFF);
}

// Counts the bytes written, not the override fields, so page positions stay right for files with
// false sizes in their headers.
std::uint32_t BodySize(const PageRecipe& recipe) {
  return static_cast<std::uint32_t>(recipe.data.size() + ThumbnailBytes(recipe).size() +
                                    recipe.extra.size());
}

}  // namespace

PageHeader BuildHeader(const PageRecipe& recipe, std::uint32_t position, std::uint16_t pageTotal) {
  PageHeader header{};
  header.signature[0] = 0x0B;
  header.signature[1] = 0x23;
  header.signature[2] = recipe.signature2;
  StoreLe16(header.width, recipe.width);
  StoreLe16(header.height, recipe.height);
  header.compression = recipe.compression;
  const std::uint32_t dataOffset = position + kPageHeaderSize;
  const std::uint32_t dataSize =
      recipe.dataSizeField.value_or(static_cast<std::uint32_t>(recipe.data.size()));
  StoreLe32(header.dataOffset, dataOffset);
  // Uses the real data length, so dataSizeField does not move the thumbnail. For the default 8
  // data bytes at position 0 the data starts at 128 and the thumbnail at 136.
  StoreLe32(header.thumbOffset, dataOffset + static_cast<std::uint32_t>(recipe.data.size()));
  StoreLe16(header.pageCount, recipe.pageCount.value_or(pageTotal));
  StoreLe32(header.extraSize,
            recipe.extraSizeField.value_or(static_cast<std::uint32_t>(recipe.extra.size())));
  header.thumbRowBytes = recipe.thumbRowBytes;
  header.thumbRows = recipe.thumbRows;
  header.fineResolution = recipe.fineResolution;
  StoreLe32(header.dataSize, dataSize);
  header.marker = 1;
  return header;
}

Bytes BuildFaxFile(const std::vector<PageRecipe>& pages) {
  Bytes file;
  const auto total = static_cast<std::uint16_t>(pages.size());
  for (const PageRecipe& recipe : pages) {
    // The file's size at this moment is the page's start, so the header has to be built before
    // anything of the page is appended.
    const PageHeader header = BuildHeader(recipe, static_cast<std::uint32_t>(file.size()), total);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&header);
    file.insert(file.end(), raw, raw + sizeof header);
    file.insert(file.end(), recipe.data.begin(), recipe.data.end());
    const Bytes thumbnail = ThumbnailBytes(recipe);
    file.insert(file.end(), thumbnail.begin(), thumbnail.end());
    file.insert(file.end(), recipe.extra.begin(), recipe.extra.end());
  }
  return file;
}

std::vector<std::uint32_t> PagePositions(const std::vector<PageRecipe>& pages) {
  std::vector<std::uint32_t> positions;
  std::uint32_t position = 0;
  for (const PageRecipe& recipe : pages) {
    // Two default recipes start at 0 and 136: a 128-byte header plus 8 data bytes, with no
    // thumbnail or extra block.
    positions.push_back(position);
    position += kPageHeaderSize + BodySize(recipe);
  }
  return positions;
}

PageHeader HeaderAt(const Bytes& file, std::uint32_t position) {
  // A header cut off by the end of the file throws, so the copy below stays within the buffer.
  if (position + kPageHeaderSize > file.size()) throw std::out_of_range("no header there");
  PageHeader header;
  std::memcpy(&header, file.data() + position, sizeof header);
  return header;
}

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("faxpage-test-" + std::to_string(random()));
    // Returns false when the folder already exists, so a name taken by another run leads to a new
    // draw instead of a shared folder.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the test program.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const {
  return (path_ / name).string();
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators take every byte as it is; formatted extraction would skip bytes that
  // look like white space.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace faxtest
