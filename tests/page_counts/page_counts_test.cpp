// The page counts that appending and deleting leave in files whose pages lie at or beyond 2 GiB,
// or are 2 GiB long or more. The files are sparse: each page is a header followed by an extra
// block that spans the rest of its size, so gigabytes of pages cost no disk. The counts are read
// back by following the chain through the file's bytes, header by header.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "hostkernel/owned_bitmap.h"
#include "module/entry_points.h"
#include "support/clean_host_test.h"
#include "support/fax_file_builder.h"
#include "support/save_request.h"

namespace {

using faxtest::PageRecipe;

constexpr std::uint32_t k1GiB = 0x40000000u;
constexpr std::uint32_t k2GiB = 0x80000000u;
constexpr std::uint32_t k3GiB = 0xC0000000u;
constexpr std::uint32_t k100MiB = 100u << 20;

using Sizes = std::vector<std::uint32_t>;
using Counts = std::vector<std::uint16_t>;

// Writes a chain of pages of these sizes (each at least a header long), every header recording
// `count` pages; the file ends where the last page ends.
void WriteSparseChain(const std::string& path, const Sizes& sizes, std::uint16_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t position = 0;
  for (const std::uint32_t size : sizes) {
    PageRecipe recipe;
    recipe.data.clear();
    recipe.extraSizeField = size - kPageHeaderSize;
    recipe.pageCount = count;
    const PageHeader header =
        faxtest::BuildHeader(recipe, static_cast<std::uint32_t>(position), count);
    out.seekp(static_cast<std::streamoff>(position));
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    position += size;
  }
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
  std::filesystem::resize_file(path, position);
}

// The recorded page count of every header along the chain from offset 0, read from the file's
// bytes: the next header lies the header's sizes further on, until no signature follows.
Counts CountsAlongChain(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Counts counts;
  std::uint64_t position = 0;
  while (position <= UINT32_MAX) {
    PageHeader header;
    in.seekg(static_cast<std::streamoff>(position));
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) break;
    if (header.signature[0] != 0x0B || header.signature[1] != 0x23 ||
        (header.signature[2] != 0x64 && header.signature[2] != 0xC8))
      break;
    counts.push_back(LoadLe16(header.pageCount));
    const std::uint64_t size = std::uint64_t{kPageHeaderSize} + LoadLe32(header.dataSize) +
                               LoadLe32(header.extraSize) +
                               std::uint64_t{header.thumbRowBytes} * header.thumbRows;
    position += size;
  }
  return counts;
}

std::string Describe(const Sizes& sizes) {
  std::string text;
  for (const std::uint32_t size : sizes) {
    if (!text.empty()) text += ", ";
    text += size % (1u << 20) == 0 ? std::to_string(size >> 20) + " MiB" : std::to_string(size);
  }
  return "pages of " + text;
}

class PageCounts : public faxtest::CleanHostTest {
 protected:
  faxtest::TempDir dir_;
  std::string path_ = dir_.File("sparse.fax");
};

// One append: the file's pages, and the counts along the chain afterwards (the new page last).
// The new total goes into every header that starts within the first 134,217,727 bytes.
struct AppendCase {
  const char* name;
  Sizes sizes;
  Counts after;
};
void PrintTo(const AppendCase& c, std::ostream* out) {
  *out << c.name << " (" << Describe(c.sizes) << ")";
}

class AppendCounts : public PageCounts, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendCounts, EveryHeaderNearTheStartGetsTheNewTotal) {
  const AppendCase& c = GetParam();
  const auto pages = static_cast<std::uint16_t>(c.sizes.size());
  WriteSparseChain(path_, c.sizes, pages);
  ASSERT_EQ(CountsAlongChain(path_), Counts(pages, pages));

  hostkernel::OwnedBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(64, 32));
  bitmap->xResolution = 204;
  bitmap->yResolution = 196;
  SaveRequest request = faxtest::MakeSaveRequest(path_, bitmap.get());
  request.value40 = 2;  // append
  ASSERT_EQ(fltSave(&request), 1);

  EXPECT_EQ(CountsAlongChain(path_), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppendCounts,
    ::testing::Values(
        // A page of 2 GiB is patched like any other; the page behind it starts beyond the limit.
        AppendCase{"PageOf2GiBInTheMiddle", {1000, k2GiB, 500}, {4, 4, 3, 4}},
        AppendCase{"FirstPageOf2GiB", {k2GiB, 500}, {3, 2, 3}},
        AppendCase{"PageOf3GiBInTheMiddle", {1000, k3GiB, 500}, {4, 4, 3, 4}},
        AppendCase{"PageOf1GiBInTheMiddle", {1000, k1GiB, 500}, {4, 4, 3, 4}},
        // Within the limit throughout.
        AppendCase{"PageOf100MiBInTheMiddle", {1000, k100MiB, 500}, {4, 4, 4, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// One deletion by number (or -1): the file's pages, the request, and the counts along the chain
// afterwards. A deletion by number decrements the count of every header that remains: those in
// front of the deleted page wherever they lie, and those that moved.
struct DeleteCase {
  const char* name;
  Sizes sizes;
  std::int32_t request;
  Counts after;
};
void PrintTo(const DeleteCase& c, std::ostream* out) {
  *out << c.name << " (" << Describe(c.sizes) << ", page " << c.request << ")";
}

class DeleteCounts : public PageCounts, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCounts, EveryRemainingHeaderCountsOneFewer) {
  const DeleteCase& c = GetParam();
  const auto pages = static_cast<std::uint16_t>(c.sizes.size());
  WriteSparseChain(path_, c.sizes, pages);
  ASSERT_EQ(CountsAlongChain(path_), Counts(pages, pages));

  DeleteRequest request{path_.c_str(), c.request};
  ASSERT_EQ(fltDeletePage(&request), 1);

  EXPECT_EQ(CountsAlongChain(path_), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeleteCounts,
    ::testing::Values(
        // The deleted page starts beyond 2 GiB: every header in front of it is patched.
        DeleteCase{"LastPageBehindAPageOf2GiB", {1000, k2GiB, 500}, 3, {2, 2}},
        DeleteCase{"LastPageBehindAFirstPageOf2GiB", {k2GiB, 500}, 2, {1}},
        DeleteCase{"BareLastPageJustBeyond2GiB", {k2GiB + 0x100, 128}, 2, {1}},
        DeleteCase{"LastPageBehindAPageOf3GiB", {1000, k3GiB, 500}, 3, {2, 2}},
        // ... and a page behind it moves up, beyond 2 GiB.
        DeleteCase{"PageBehindAPageOf2GiBWithOneMoving", {1000, k2GiB, 500, 700}, 3, {3, 3, 3}},
        // A page moves from beyond 2 GiB to the front.
        DeleteCase{"PageOf2GiBWithOneMovingOverIt", {1000, k2GiB, 500}, 2, {2, 2}},
        DeleteCase{"LastPageBehindAPageOf1GiB", {1000, k1GiB, 500}, 3, {2, 2}},
        DeleteCase{"LastPageBehindAPageOf100MiB", {1000, k100MiB, 500}, 3, {2, 2}},
        // Cutting the last page changes no count.
        DeleteCase{"LastPageAsMinusOne", {1000, k2GiB, 500}, -1, {3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
