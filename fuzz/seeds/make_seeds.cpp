// Writes the seed corpus of the fuzz targets into the folder named on the command line: crafted
// files from the test fixtures' builder (every header field and chain shape the walk has to
// handle), crafted pages around real Group 3 and Group 4 data from the codec's encoder, and
// whole files written by fltSave. Real data lead the load target into
// the decoder's real paths.
#include <cstdio>
#include <string>
#include <vector>

#include "scratch.h"
#include "support/fax_file_builder.h"

#include "host/fax_codec.h"
#include "host/host_file.h"
#include "hostkernel/owned_bitmap.h"
#include "module/entry_points.h"
#include "support/save_request.h"

namespace {

using faxtest::PageRecipe;

struct Seed {
  std::string name;
  faxfuzz::Bytes bytes;
};

std::vector<Seed> CraftedSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, const std::vector<PageRecipe>& pages) {
    seeds.push_back({std::move(name), faxtest::BuildFaxFile(pages)});
  };
  PageRecipe group4;
  PageRecipe group3;
  group3.compression = 0;
  group3.fineResolution = 0;
  add("one-page-g4", {group4});
  add("one-page-g3", {group3});
  add("three-pages", {group4, group3, group4});

  PageRecipe alternate = group4;
  alternate.signature2 = 0xC8;
  add("alternate-signature", {alternate, group3});

  PageRecipe withExtra = group3;
  withExtra.extra = faxfuzz::Bytes(40, 0x0B);
  add("extra-block", {withExtra, group4});

  PageRecipe withThumbnail = group4;
  withThumbnail.width = 1728;
  withThumbnail.height = 64;
  withThumbnail.thumbRowBytes = 12;
  withThumbnail.thumbRows = 4;
  add("thumbnail", {withThumbnail, withThumbnail});

  PageRecipe cutShort = group4;
  cutShort.dataSizeField = 4000;
  add("body-cut-short", {group3, cutShort});

  PageRecipe wrapsToItself = group4;
  wrapsToItself.dataSizeField = 0xFFFFFF80u;  // page size 0: the next header is this one
  add("size-wraps-to-itself", {wrapsToItself});

  PageRecipe wrapsBack = group4;
  wrapsBack.dataSizeField = 0xFFFFFF00u;  // the next header lies in front of this one
  add("size-wraps-back", {group3, wrapsBack, group4});

  PageRecipe huge = group4;
  huge.width = 65535;
  huge.height = 65535;
  add("largest-geometry", {huge});

  PageRecipe empty = group3;
  empty.width = 0;
  empty.height = 0;
  empty.data.clear();
  add("empty-page", {empty, group4});

  faxfuzz::Bytes truncated = faxtest::BuildFaxFile({group4, group3});
  truncated.resize(truncated.size() - 100);
  seeds.push_back({"second-header-truncated", truncated});

  faxfuzz::Bytes trailing = faxtest::BuildFaxFile({group3});
  trailing.insert(trailing.end(), {0x0B, 0x23, 0x65, 0, 0, 0, 0, 0});
  seeds.push_back({"trailing-bytes", trailing});

  seeds.push_back({"not-a-fax-file", faxfuzz::Bytes(200, 0x42)});
  return seeds;
}

// A page with text-like strokes: horizontal bars, vertical stems and a diagonal, so that the
// data holds runs of many lengths and every 2D mode.
void DrawStrokes(HostBitmap& bitmap, int seed) {
  for (int y = 0; y < bitmap.height; ++y) {
    std::uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride;
    for (int x = 0; x < bitmap.width; ++x) {
      const bool bar = (y + seed) % 11 < 2 && (x / 7 + seed) % 3 != 0;
      const bool stem = (x + seed * 3) % 13 < 2 && (y / 5) % 4 != 1;
      const bool diagonal = (x + y + seed) % 29 == 0;
      if (bar || stem || diagonal) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
}

std::int32_t HOST_CALL IgnoreRow(const void*, const std::uint8_t*, void*) {
  return 1;
}

// The codec's compressed data for a width x height page of strokes (empty on failure).
faxfuzz::Bytes EncodedData(int width, int height, std::int32_t compression, int seed) {
  hostkernel::OwnedBitmap bitmap;
  if (!bitmap.Allocate(width, height)) return {};
  DrawStrokes(*bitmap, seed);
  const std::string path = faxfuzz::ScratchPath("encoded.bin");
  {
    const HostFile file(
        path,
        host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate,
        host_open::kModeWrite);
    std::uint8_t dataSize[4] = {};
    if (!file.IsOpen() || codecSavePage(nullptr, file.handle(), bitmap.get(), 1, compression, 0, 0,
                                        0, dataSize, 3, IgnoreRow, nullptr) != 1) {
      return {};
    }
  }
  return faxfuzz::ReadPrefix(path, std::size_t{1} << 24).value_or(faxfuzz::Bytes{});
}

// Crafted pages around real data: both codings, several widths, a page of two codings.
std::vector<Seed> EncodedSeeds() {
  std::vector<Seed> seeds;
  auto page = [](int width, int height, bool group4, int seed) {
    PageRecipe recipe;
    recipe.width = static_cast<std::uint16_t>(width & ~15);
    recipe.height = static_cast<std::uint16_t>(height);
    recipe.compression = group4 ? 1 : 0;
    recipe.data = EncodedData(
        width, height, group4 ? codec_compression::kGroup4 : codec_compression::kGroup3, seed);
    return recipe;
  };
  auto add = [&](std::string name, const std::vector<PageRecipe>& pages) {
    for (const PageRecipe& recipe : pages)
      if (recipe.data.empty()) return;
    seeds.push_back({std::move(name), faxtest::BuildFaxFile(pages)});
  };
  add("encoded-g4", {page(64, 40, true, 0)});
  add("encoded-g3", {page(64, 40, false, 0)});
  add("encoded-g4-wide", {page(1728, 12, true, 1)});
  add("encoded-g3-wide", {page(1728, 12, false, 1)});
  add("encoded-mixed", {page(96, 20, false, 2), page(208, 24, true, 3), page(16, 8, false, 4)});
  return seeds;
}

// Saves pages of the given geometries into one file and returns its bytes (empty on failure).
faxfuzz::Bytes SavedFile(const std::vector<std::pair<int, int>>& sizes, std::int32_t format,
                         int yResolution) {
  const std::string path = faxfuzz::ScratchPath("seed.fax");
  std::remove(path.c_str());
  int page = 0;
  for (const auto& [width, height] : sizes) {
    hostkernel::OwnedBitmap bitmap;
    if (!bitmap.Allocate(width, height)) return {};
    bitmap->xResolution = 204;
    bitmap->yResolution = yResolution;
    DrawStrokes(*bitmap, page);
    SaveRequest request = faxtest::MakeSaveRequest(path, bitmap.get(), format);
    request.value40 = page > 0 ? 2 : 0;
    const std::int32_t status = fltSave(&request);
    if (status != 1) {
      std::fprintf(stderr, "fltSave failed with %d\n", status);
      return {};
    }
    ++page;
  }
  return faxfuzz::ReadPrefix(path, std::size_t{1} << 24).value_or(faxfuzz::Bytes{});
}

std::vector<Seed> SavedSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](std::string name, faxfuzz::Bytes bytes) {
    if (!bytes.empty()) seeds.push_back({std::move(name), std::move(bytes)});
  };
  add("saved-g4-one-page", SavedFile({{64, 48}}, kFormatGroup4, 196));
  add("saved-g3-one-page", SavedFile({{64, 48}}, kFormatGroup3, 98));
  add("saved-g4-three-pages", SavedFile({{48, 32}, {200, 40}, {16, 16}}, kFormatGroup4, 196));
  add("saved-g3-two-pages", SavedFile({{120, 30}, {33, 20}}, kFormatGroup3, 196));
  add("saved-g4-wide", SavedFile({{1728, 24}}, kFormatGroup4, 196));
  add("saved-g3-wide", SavedFile({{1728, 20}}, kFormatGroup3, 98));
  add("saved-thumbnail", SavedFile({{512, 64}, {256, 48}}, kFormatGroup4, 196));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<Seed> seeds = CraftedSeeds();
  for (Seed& seed : EncodedSeeds()) seeds.push_back(std::move(seed));
  for (Seed& seed : SavedSeeds()) seeds.push_back(std::move(seed));
  for (const Seed& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".fax";
    if (!faxfuzz::WriteWhole(path, seed.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%zu seeds written to %s\n", seeds.size(), argv[1]);
  return 0;
}
