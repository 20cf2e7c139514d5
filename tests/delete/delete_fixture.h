// Shared by the deletion suites: crafted files on disk, one call of fltDeletePage on them, and
// the file a correct deletion leaves behind, built independently byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/page_chain.h"
#include "host/host_file.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "support/clean_host_test.h"
#include "support/fax_file_builder.h"

namespace deletetest {

using faxtest::BuildFaxFile;
using faxtest::Bytes;
using faxtest::PagePositions;
using faxtest::PageRecipe;
using faxtest::ReadBytes;
using hostkernel::CallCount;
using hostkernel::HostOperation;

// A page of `dataBytes` bytes of compressed data, each byte telling its page (`tag`) and place
// apart, with a thumbnail of 2 x 3 bytes; so that a byte moved to the wrong place shows.
inline PageRecipe TaggedPage(std::uint8_t tag, std::size_t dataBytes) {
  PageRecipe recipe;
  recipe.data.resize(dataBytes);
  for (std::size_t i = 0; i < dataBytes; ++i) {
    recipe.data[i] = static_cast<std::uint8_t>(tag * 37 + i * 7 + (i >> 8));
  }
  recipe.thumbRowBytes = 2;
  recipe.thumbRows = 3;
  recipe.thumbnail = Bytes(6, static_cast<std::uint8_t>(0xF0 | tag));
  return recipe;
}

// Three pages of different sizes, the middle one Group 3 at standard resolution.
inline std::vector<PageRecipe> ThreePages() {
  PageRecipe second = TaggedPage(2, 300);
  second.compression = 0;
  second.fineResolution = 0;
  second.width = 1728;
  second.height = 2200;
  return {TaggedPage(1, 40), second, TaggedPage(3, 77)};
}

// Sizes of the pages of BuildFaxFile(pages), from the bytes the builder lays down.
inline std::vector<std::uint32_t> PageSizes(const std::vector<PageRecipe>& pages) {
  std::vector<std::uint32_t> sizes;
  for (const PageRecipe& recipe : pages) {
    const std::size_t thumbnail = recipe.thumbnail.empty()
                                      ? std::size_t{recipe.thumbRowBytes} * recipe.thumbRows
                                      : recipe.thumbnail.size();
    sizes.push_back(static_cast<std::uint32_t>(kPageHeaderSize + recipe.data.size() + thumbnail +
                                               recipe.extra.size()));
  }
  return sizes;
}

inline void AddLe(Bytes& file, std::size_t at, int width, std::uint32_t delta) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::uint32_t{file[at + i]} << (8 * i);
  value += delta;
  for (int i = 0; i < width; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What the bytes of `before` (BuildFaxFile(pages)) must be after page `index` (0-based) was
// deleted by its number: the pages in front keep their place with their count one lower; every
// later page sits `delta` bytes further up, its count one lower and its data and thumbnail
// offsets `delta` lower; 128 zero bytes follow the new last page; the rest is as it was.
inline Bytes ExpectedAfterDeleting(const Bytes& before, const std::vector<PageRecipe>& pages,
                                   std::size_t index) {
  const auto positions = faxtest::PagePositions(pages);
  const auto sizes = PageSizes(pages);
  const std::uint32_t delta = sizes[index];
  Bytes after = before;
  for (std::size_t i = 0; i < index; ++i) AddLe(after, positions[i] + 101, 2, 0xFFFF);
  std::uint32_t to = positions[index];
  for (std::size_t i = index + 1; i < pages.size(); ++i) {
    std::copy(before.begin() + positions[i], before.begin() + positions[i] + sizes[i],
              after.begin() + to);
    AddLe(after, to + 101, 2, 0xFFFF);
    AddLe(after, to + 89, 4, 0u - delta);
    AddLe(after, to + 97, 4, 0u - delta);
    to += sizes[i];
  }
  std::fill(after.begin() + to, after.begin() + to + kPageHeaderSize, 0);
  return after;
}

// One call of fltDeletePage.
inline std::int32_t Delete(const std::string& path, std::int32_t page) {
  DeleteRequest request{path.c_str(), page};
  return fltDeletePage(&request);
}

// Pages in the file as a walk without the 32767 limit finds them.
inline std::int32_t CountPages(const std::string& path) {
  HostFile file(path);
  std::int32_t reached = INT32_MAX;
  if (WalkPages(file.handle(), nullptr, &reached, nullptr, nullptr, nullptr, nullptr) != 1) {
    return 0;
  }
  return reached;
}

inline std::uint16_t PageCountAt(const Bytes& file, std::uint32_t position) {
  return LoadLe16(faxtest::HeaderAt(file, position).pageCount);
}

// Files in a private folder; every test starts with a clean fault seam and ends with every
// handle closed and every buffer released, whatever path the deletion took.
class DeleteTest : public faxtest::CleanHostTest {
 protected:
  std::string Write(const Bytes& bytes) {
    const std::string path = dir_.File("f" + std::to_string(files_++));
    faxtest::WriteBytes(path, bytes);
    return path;
  }

  faxtest::TempDir dir_;
  int files_ = 0;
};

}  // namespace deletetest
