// fltSave of a realistic page (1728 x 2292 text at 204 x 196 dpi, Group 4, thumbnail included)
// into a new file, beside libtiff writing the same page as a Group 4 TIFF file in the same run.
// Both create a file in the same folder on every iteration. The run ends with the ratio of the
// two rates (target: fltSave at least 1.5 times libtiff's pages per second).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "filter/entry_points.h"
#include "hostkernel/bitmap_services.h"
#include "support/bench_pages.h"

namespace {

// A folder of the run's own for the files written.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("faxpage-bench-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

const ScratchDir& Scratch() {
  static const ScratchDir dir;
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
  if (hostBitmapAllocate(&bitmap, page.width, page.height) != 1) {
    state.SkipWithError("no bitmap storage");
    return;
  }
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(bitmap.pixels + static_cast<std::size_t>(y) * bitmap.rowStride,
                page.rows.data() + static_cast<std::size_t>(y) * page.stride,
                static_cast<std::size_t>(page.stride));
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
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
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

// The console report, keeping every benchmark's rate so that the ratio can be printed at the
// end: the median when the run was repeated, otherwise the single run's.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("pages/s");
      if (rate == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        rates[name] = rate->second.value;
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
        rates[name] = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.rates.find("BM_FltSaveGroup4");
  const auto theirs = reporter.rates.find("BM_LibtiffWriteGroup4");
  if (ours != reporter.rates.end() && theirs != reporter.rates.end() && theirs->second > 0) {
    std::printf("fltSave / libtiff pages per second: %.2f (target 1.5)\n",
                ours->second / theirs->second);
  }
  return 0;
}
