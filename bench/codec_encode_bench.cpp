// Encoding two dense text pages of 1728 x 2292 at 204 x 196 dpi, one typeset by ghostscript
// ("rendered") and the project's own page of text-like strokes ("project", bench_pages.h), in
// Group 4 and in Group 3 one-dimensional with an EOL before every row (the two codings the codec
// writes): our encoder beside libtiff's on the same page, in the same process and run, taking
// turns for several rounds (support/alternating_rounds.h; --rounds=N, --round_seconds=S).
//
// Both sides encode from the same packed rows into memory, so that neither pays for a file
// system the other does not:
//   ours     the page encoder with its 64 KiB output buffer, draining into a byte vector that
//            is emptied (capacity kept) before every page; RTC or EOFB included.
//   libtiff  TIFFClientOpen on an in-memory file (a byte vector, emptied before every page),
//            the tags, TIFFWriteEncodedStrip of the whole page as one strip and TIFFClose. The
//            TIFF header and directory it writes on top of the strip cost a few microseconds,
//            well below one percent of a page. libtiff writes no RTC in Group 3.
// Before the rounds, codecSavePage itself runs once per coding into a real file (opened once,
// rewound before every page), the way every save calls it; it is not part of the ratio.
//
// After the benchmarks the median pages per second of both and the median ratio of the rounds
// with its spread are printed per coding.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "faxcodec/codec_status.h"
#include "host/bitmap_services.h"
#include "host/fax_codec.h"
#include "host/host_file.h"
#include "page_encoder.h"
#include "support/alternating_rounds.h"
#include "support/page_tiff.h"
#include "support/rendered_text_page.h"

namespace {

enum class Coding { kGroup4, kGroup3OneD };

const char* Name(Coding coding) {
  return coding == Coding::kGroup4 ? "G4" : "G3_1D_EOL";
}

enum class PageKind { kRendered, kProject };

const char* Name(PageKind kind) {
  return kind == PageKind::kRendered ? "rendered" : "project";
}

const faxbench::Page& ThePage(PageKind kind = PageKind::kRendered) {
  static const faxbench::Page rendered = faxbench::RenderedTextPage();
  static const faxbench::Page project = faxbench::TextPage();
  return kind == PageKind::kRendered ? rendered : project;
}

// ---- ours -------------------------------------------------------------------------------

class ReusedVectorSink final : public faxcodec::ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

void OursEncode(benchmark::State& state, const faxbench::Page& page, Coding coding) {
  const auto codec =
      coding == Coding::kGroup4 ? faxcodec::Coding::kGroup4 : faxcodec::Coding::kGroup3;
  const int width = page.width & ~15;
  std::vector<std::int32_t> changes(2 *
                                    static_cast<std::size_t>(faxcodec::ChangeListEntries(width)));
  std::vector<std::uint8_t> buffer(64 * 1024);
  ReusedVectorSink sink;
  sink.bytes.reserve(1 << 20);
  for (auto _ : state) {
    sink.bytes.clear();
    faxcodec::BitWriter writer(buffer.data(), buffer.size(), sink);
    faxcodec::PageEncoder encoder(codec, width, changes.data(), writer);
    for (int y = 0; y < page.height; ++y) {
      encoder.EncodeRow(page.rows.data() + static_cast<std::size_t>(y) * page.stride);
    }
    if (!encoder.Finish()) state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(sink.bytes.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(sink.bytes.size());
}

void OursSavePage(benchmark::State& state, Coding coding) {
  const faxbench::Page& page = ThePage();
  HostBitmap bitmap{};
  if (!faxbench::CopyToBitmap(page, &bitmap)) {
    state.SkipWithError("no bitmap storage");
    return;
  }
  char path[] = "/tmp/faxpage-encode-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("no temporary file");
  ::close(fd);  // the codec writes through a host handle of its own
  const HostFile file(path, host_open::kBinary | host_open::kReadWrite, host_open::kModeWrite);
  const FileHandle handle = file.handle();
  std::uint32_t dataSize = 0;
  const std::int32_t compression =
      coding == Coding::kGroup4 ? codec_compression::kGroup4 : codec_compression::kGroup3;
  for (auto _ : state) {
    hostSeek(handle, 0, host_seek::kFromStart);
    if (codecSavePage(nullptr, handle, &bitmap, 1, compression, 0, 0, 0, &dataSize, 3, nullptr,
                      nullptr) != codec_status::kSuccess) {
      state.SkipWithError("codecSavePage failed");
    }
  }
  std::remove(path);
  hostBitmapRelease(&bitmap);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(dataSize);
}

// ---- libtiff ----------------------------------------------------------------------------

// A TIFF "file" in memory, for TIFFClientOpen.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::uint64_t position = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->position >= file->bytes.size()) return 0;
  const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                             file->bytes.size() - file->position);
  std::memcpy(buffer, file->bytes.data() + file->position, count);
  file->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const auto end = file->position + static_cast<std::uint64_t>(size);
  if (end > file->bytes.size()) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position = end;
  return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (whence == SEEK_SET) file->position = offset;
  if (whence == SEEK_CUR) file->position += offset;
  if (whence == SEEK_END) file->position = file->bytes.size() + offset;
  return file->position;
}

int MemoryClose(thandle_t) {
  return 0;
}
toff_t MemorySize(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->bytes.size();
}
int MemoryMap(thandle_t, void**, toff_t*) {
  return 0;
}
void MemoryUnmap(thandle_t, void*, toff_t) {}

void LibtiffEncode(benchmark::State& state, const faxbench::Page& page, Coding coding) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  // With fill order 1 and no predictor libtiff reads the rows as they are; they are compared
  // afterwards to make sure no page was encoded from altered input.
  std::vector<std::uint8_t> rows = page.rows;
  MemoryFile file;
  file.bytes.reserve(1 << 20);
  std::size_t stripBytes = 0;
  for (auto _ : state) {
    file.bytes.clear();
    file.position = 0;
    TIFF* tif = TIFFClientOpen("page", "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                               MemorySize, MemoryMap, MemoryUnmap);
    // One-dimensional Group 3, EOLs without fill bits.
    faxbench::SetCcittTags(tif, page, coding == Coding::kGroup4, 0);
    const tmsize_t written =
        TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    if (written < 0) state.SkipWithError("libtiff failed");
    stripBytes = file.bytes.size();
    TIFFClose(tif);
    benchmark::DoNotOptimize(file.bytes.data());
  }
  if (rows != page.rows) state.SkipWithError("libtiff altered its input");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["data_bytes"] = static_cast<double>(stripBytes);  // strip and TIFF header
}

constexpr Coding kCodings[] = {Coding::kGroup4, Coding::kGroup3OneD};

// Labels "<page>/<coding>".
std::string Label(PageKind page, Coding coding) {
  return std::string(Name(page)) + "/" + Name(coding);
}

struct Case {
  PageKind page;
  Coding coding;
};

Case CaseLabelled(const std::string& label) {
  for (const PageKind page : {PageKind::kRendered, PageKind::kProject}) {
    for (const Coding coding : kCodings) {
      if (Label(page, coding) == label) return Case{page, coding};
    }
  }
  return Case{PageKind::kRendered, Coding::kGroup4};
}

}  // namespace

int main(int argc, char** argv) {
  const faxbench::RoundOptions options = faxbench::TakeRoundOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  ThePage();  // renders the page before anything is timed
  std::vector<std::string> labels;
  for (const PageKind page : {PageKind::kRendered, PageKind::kProject}) {
    for (const Coding coding : kCodings) labels.push_back(Label(page, coding));
  }
  for (const Coding coding : kCodings) {
    benchmark::RegisterBenchmark((std::string("Encode/codecSavePage_file/") + Name(coding)).c_str(),
                                 [coding](benchmark::State& state) { OursSavePage(state, coding); })
        ->Unit(benchmark::kMillisecond);
  }
  faxbench::RunAlternatingRounds(
      "Encode", labels,
      [](benchmark::State& state, const std::string& label) {
        const Case c = CaseLabelled(label);
        OursEncode(state, ThePage(c.page), c.coding);
      },
      "libtiff",
      [](benchmark::State& state, const std::string& label) {
        const Case c = CaseLabelled(label);
        LibtiffEncode(state, ThePage(c.page), c.coding);
      },
      options);
  benchmark::Shutdown();
  return 0;
}
