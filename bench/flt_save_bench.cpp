// fltSave of a realistic page (1728 x 2292 text at 204 x 196 dpi, Group 4, thumbnail included)
// into a new file, beside libtiff writing the same page as a Group 4 TIFF file in the same run.
// Both create a file in the same folder on every iteration. The run ends with the ratio of the
// two rates (target: fltSave at least 1.5 times libtiff's pages per second).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_pages.h"
#include "host/bitmap_services.h"
#include "module/entry_points.h"
#include "support/page_tiff.h"
#include "support/rate_reporter.h"
#include "support/scratch_folder.h"

namespace {

// A folder of the run's own for the files written.
const faxbench::ScratchFolder& Scratch() {
  static const faxbench::ScratchFolder dir("faxpage-bench-");
  return dir;
}

const faxbench::Page& TextPage() {
  static const faxbench::Page page = faxbench::TextPage();
  return page;
}

void CountPages(benchmark::State& state, const std::string& path) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file bytes"] =
      static_cast<double>(std::filesystem::file_size(std::filesystem::path(path)));
}

void BM_FltSaveGroup4(benchmark::State& state) {
  const faxbench::Page& page = TextPage();
  HostBitmap bitmap{};
  if (!faxbench::CopyToBitmap(page, &bitmap)) {
    state.SkipWithError("no bitmap storage");
    return;
  }
  bitmap.xResolution = 204;
  bitmap.yResolution = 196;

  const std::string path = Scratch().File("page.fax");
  SaveRequest request{};
  request.fileName = path.c_str();
  request.bitmap = &bitmap;
  request.bitsPerPixel = 1;
  request.format = 70;
  for (auto _ : state) {
    if (fltSave(&request) != 1) {
      state.SkipWithError("fltSave failed");
      break;
    }
  }
  CountPages(state, path);
  hostBitmapRelease(&bitmap);
}
BENCHMARK(BM_FltSaveGroup4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibtiffWriteGroup4(benchmark::State& state) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const faxbench::Page& page = TextPage();
  std::vector<std::uint8_t> rows = page.rows;
  const std::string path = Scratch().File("page.tif");
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
      state.SkipWithError("libtiff cannot create the file");
      break;
    }
    faxbench::SetPageTags(tif, page);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    const bool written =
        TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
    TIFFClose(tif);
    if (!written) {
      state.SkipWithError("libtiff cannot encode the page");
      break;
    }
  }
  CountPages(state, path);
}
BENCHMARK(BM_LibtiffWriteGroup4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  faxbench::RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.Rate("BM_FltSaveGroup4");
  const auto theirs = reporter.Rate("BM_LibtiffWriteGroup4");
  if (ours && theirs && *theirs > 0) {
    std::printf("fltSave / libtiff pages per second: %.2f (target 1.5)\n", *ours / *theirs);
  }
  return 0;
}
