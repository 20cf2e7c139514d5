// Decoding two dense text pages of 1728 x 2292 at 204 x 196 dpi, one typeset by ghostscript
// ("rendered") and the project's own page of text-like strokes ("project", bench_pages.h), in
// Group 4, Group 3 one-dimensional with EOLs padded to byte boundaries, and Group 3
// two-dimensional: our codec beside libtiff's on the same compressed bytes, in the same process
// and run, taking turns for several rounds (support/alternating_rounds.h; --rounds=N,
// --round_seconds=S).
//
// Both sides read the data from a real file that was opened once before timing: ours through
// codecLoadPage (seek, chunked reads, bitmap allocation and decoding, as every load does), and
// libtiff through TIFFReadEncodedStrip on a one-strip TIFF holding the same bytes (reading the
// strip and decoding it into a buffer allocated once). libtiff is spared the allocation and
// clearing of the bitmap that our side pays for on every page.
//
// After the benchmarks the median pages per second of both and the median ratio of the rounds
// with its spread are printed per coding.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_pages.h"
#include "faxcodec/codec_status.h"
#include "faxcodec/memory_codec.h"
#include "host/bitmap_services.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "support/alternating_rounds.h"
#include "support/page_tiff.h"
#include "support/rendered_text_page.h"
#include "support/scratch_folder.h"

namespace {

enum class Coding { kGroup4, kGroup3OneDPadded, kGroup3TwoD };

const char* Name(Coding coding) {
  switch (coding) {
    case Coding::kGroup4:
      return "G4";
    case Coding::kGroup3OneDPadded:
      return "G3_1D_EOL_padded";
    case Coding::kGroup3TwoD:
      return "G3_2D";
  }
  return "?";
}

// The two pages.
enum class PageKind { kRendered, kProject };

const char* Name(PageKind kind) {
  return kind == PageKind::kRendered ? "rendered" : "project";
}

// A page, the TIFF file libtiff wrote it into, and the raw strip in a file of its own (and in
// memory), in a temporary folder removed afterwards.
struct Fixture {
  faxbench::Page page;
  faxbench::ScratchFolder folder{"faxpage-bench-"};
  std::map<Coding, std::string> tiffPath;
  std::map<Coding, std::string> rawPath;
  std::map<Coding, std::vector<std::uint8_t>> raw;

  explicit Fixture(faxbench::Page rows) : page(std::move(rows)) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    for (const Coding coding : {Coding::kGroup4, Coding::kGroup3OneDPadded, Coding::kGroup3TwoD}) {
      const std::string tiff = folder.File(std::string(Name(coding)) + ".tif");
      const std::string raw = folder.File(std::string(Name(coding)) + ".raw");
      {
        TIFF* tif = TIFFOpen(tiff.c_str(), "w");
        faxbench::SetCcittTags(
            tif, page, coding == Coding::kGroup4,
            coding == Coding::kGroup3TwoD ? GROUP3OPT_2DENCODING : GROUP3OPT_FILLBITS);
        std::vector<std::uint8_t> rows = page.rows;
        TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        TIFFClose(tif);
      }
      TIFF* tif = TIFFOpen(tiff.c_str(), "r");
      std::vector<std::uint8_t> data(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
      TIFFReadRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size()));
      TIFFClose(tif);
      std::FILE* file = std::fopen(raw.c_str(), "wb");
      std::fwrite(data.data(), 1, data.size(), file);
      std::fclose(file);
      tiffPath[coding] = tiff;
      rawPath[coding] = raw;
      this->raw[coding] = std::move(data);
    }
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
};

const Fixture& TheFixture(PageKind kind) {
  static const Fixture rendered(faxbench::RenderedTextPage());
  static const Fixture project(faxbench::TextPage());
  return kind == PageKind::kRendered ? rendered : project;
}

// What one label times: a page, a coding, and whether our side only validates.
struct Case {
  PageKind page = PageKind::kRendered;
  Coding coding = Coding::kGroup4;
  bool validate = false;
};

void OursDecode(benchmark::State& state, const Fixture& fixture, Coding coding) {
  const HostFile file(fixture.rawPath.at(coding));
  const CodecPageDescription description{
      coding == Coding::kGroup4 ? codec_compression::kGroup4 : codec_compression::kGroup3,
      fixture.page.width,
      fixture.page.height,
      1,
      204,
      196,
      0,
      9};
  HostBitmap bitmap{};
  for (auto _ : state) {
    const std::int32_t status =
        codecLoadPage(nullptr, file.handle(), &description, 0, &bitmap, 0, 0, 0);
    if (status != 1) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(bitmap.pixels);
  }
  hostBitmapRelease(&bitmap);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(fixture.raw.at(coding).size());
}

void OursValidate(benchmark::State& state, const Fixture& fixture, Coding coding) {
  const std::vector<std::uint8_t>& data = fixture.raw.at(coding);
  const auto codec =
      coding == Coding::kGroup4 ? faxcodec::PageCoding::kGroup4 : faxcodec::PageCoding::kGroup3;
  for (auto _ : state) {
    const faxcodec::DecodeReport report = faxcodec::ValidateRows(
        codec, data.data(), data.size(), fixture.page.width, fixture.page.height);
    if (report.damaged || report.badRequest) state.SkipWithError("validation failed");
    benchmark::DoNotOptimize(report.bytesConsumed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(data.size());
}

void LibtiffDecode(benchmark::State& state, const Fixture& fixture, Coding coding) {
  TIFF* tif = TIFFOpen(fixture.tiffPath.at(coding).c_str(), "r");
  std::vector<std::uint8_t> rows(fixture.page.rows.size());
  for (auto _ : state) {
    if (TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) {
      state.SkipWithError("libtiff failed");
    }
    benchmark::DoNotOptimize(rows.data());
  }
  TIFFClose(tif);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(fixture.raw.at(coding).size());
}

constexpr Coding kCodings[] = {Coding::kGroup4, Coding::kGroup3OneDPadded, Coding::kGroup3TwoD};

// Labels "<page>/<coding>" and "<page>/<coding>_validate".
std::string Label(const Case& c) {
  return std::string(Name(c.page)) + "/" + Name(c.coding) + (c.validate ? "_validate" : "");
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const PageKind page : {PageKind::kRendered, PageKind::kProject}) {
    for (const bool validate : {false, true}) {
      for (const Coding coding : kCodings) cases.push_back(Case{page, coding, validate});
    }
  }
  return cases;
}

Case CaseLabelled(const std::string& label) {
  for (const Case& c : AllCases()) {
    if (Label(c) == label) return c;
  }
  return Case{};
}

}  // namespace

int main(int argc, char** argv) {
  const faxbench::RoundOptions options = faxbench::TakeRoundOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Renders and encodes the pages before anything is timed.
  TheFixture(PageKind::kRendered);
  TheFixture(PageKind::kProject);
  std::vector<std::string> labels;
  for (const Case& c : AllCases()) labels.push_back(Label(c));
  faxbench::RunAlternatingRounds(
      "Decode", labels,
      [](benchmark::State& state, const std::string& label) {
        const Case c = CaseLabelled(label);
        if (c.validate) {
          OursValidate(state, TheFixture(c.page), c.coding);
        } else {
          OursDecode(state, TheFixture(c.page), c.coding);
        }
      },
      "libtiff",
      [](benchmark::State& state, const std::string& label) {
        const Case c = CaseLabelled(label);
        LibtiffDecode(state, TheFixture(c.page), c.coding);
      },
      options);
  benchmark::Shutdown();
  return 0;
}
