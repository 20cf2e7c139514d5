// How the faxpage tool's reading and creating commands grow with the number of pages: info and
// check on files of 1,000, 10,000 and 32,767 pages, create of 400 and 4,000 images, each run as
// a process on files made for the run, beside libtiff's tools on the same pages as TIFF
// (tiffinfo, tiffinfo -D, which reads every strip, and tiffcp -c g4); thumbs and extract of
// every page into one TIFF on the same files, beside tiffinfo -D. Each command reports its peak
// resident memory (peak_MB), which stays flat in the page count. The run ends with the time ratios
// between sizes (linear growth: 32,767 pages cost about 33 times 1,000) and against the peer at
// each size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "faxpage/faxpage.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace {

constexpr int kPageSizes[] = {1000, 10000, 32767};
constexpr int kImageCounts[] = {400, 4000};

const faxbench::ScratchFolder& Scratch() {
  static const faxbench::ScratchFolder dir("faxpage-scaling-");
  return dir;
}

// A small page with some strokes on it, as a fax cover note might be: 1728 x 96.
faxpage::Bitmap NotePage() {
  faxpage::Bitmap page = faxpage::Bitmap::White(1728, 96);
  for (int y = 16; y < 80; ++y)
    for (int x = 100 + (y % 7) * 8; x < 1600; x += 96) page.row(y)[x / 8] = 0xF0;
  return page;
}

std::string FaxFileOf(int pages) {
  return Scratch().File(std::to_string(pages) + ".fax");
}
std::string TiffFileOf(int pages) {
  return Scratch().File(std::to_string(pages) + ".tif");
}
std::string ImagePbm() {
  return Scratch().File("note.pbm");
}
std::string ImageTiff() {
  return Scratch().File("note.tif");
}

// Writes the note as a one-strip Group 4 page of tiff.
bool WriteTiffPage(TIFF* tiff, const std::vector<std::uint8_t>& data, int width, int height) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0F);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0F);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  return TIFFWriteRawStrip(tiff, 0, const_cast<std::uint8_t*>(data.data()),
                           static_cast<tmsize_t>(data.size())) >= 0 &&
         TIFFWriteDirectory(tiff) != 0;
}

// The files of the run: fax page files made by the library (every page the same note, its data
// and thumbnail encoded once), the same pages as TIFF, and the note as a PBM and a TIFF image.
bool MakeFiles() {
  const faxpage::Bitmap note = NotePage();
  const faxpage::EncodedPage encoded = faxpage::Encode(note, faxpage::Coding::kGroup4);
  for (const int pages : kPageSizes) {
    faxpage::FaxFile file = faxpage::FaxFile::Create(FaxFileOf(pages));
    for (int i = 0; i < pages; ++i) file.Append(encoded);
    file.Close();
    TIFF* tiff = TIFFOpen(TiffFileOf(pages).c_str(), "w");
    if (tiff == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) ok = WriteTiffPage(tiff, encoded.data, 1728, 96);
    TIFFClose(tiff);
    if (!ok) return false;
  }
  TIFF* tiff = TIFFOpen(ImageTiff().c_str(), "w");
  if (tiff == nullptr || !WriteTiffPage(tiff, encoded.data, 1728, 96)) return false;
  TIFFClose(tiff);
  std::FILE* pbm = std::fopen(ImagePbm().c_str(), "wb");
  if (pbm == nullptr) return false;
  std::fprintf(pbm, "P4\n%d %d\n", note.width, note.height);
  std::fwrite(note.bits.data(), 1, note.bits.size(), pbm);
  return std::fclose(pbm) == 0;
}

// Runs a program with its output discarded; true when it ran and exited with 0. *peakKb is
// the program's peak resident memory.
bool RunQuietly(const std::vector<std::string>& args, long* peakKb) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
  long peakKb = 0;
  for (auto _ : state) {
    long runKb = 0;
    if (!RunQuietly(args, &runKb)) {
      state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
      break;
    }
    peakKb = std::max(peakKb, runKb);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
}

void BM_Info(benchmark::State& state) {
  Measure(state, {FAXPAGE_TOOL_PATH, "info", FaxFileOf(static_cast<int>(state.range(0)))});
}
void BM_Check(benchmark::State& state) {
  Measure(state, {FAXPAGE_TOOL_PATH, "check", FaxFileOf(static_cast<int>(state.range(0)))});
}
void BM_Thumbs(benchmark::State& state) {
  Measure(state, {FAXPAGE_TOOL_PATH, "thumbs", FaxFileOf(static_cast<int>(state.range(0))), "-o",
                  Scratch().File("sheet.png")});
}
void BM_ExtractAll(benchmark::State& state) {
  Measure(state, {FAXPAGE_TOOL_PATH, "extract", FaxFileOf(static_cast<int>(state.range(0))), "all",
                  "-o", Scratch().File("pages.tif")});
}
void BM_TiffInfo(benchmark::State& state) {
  Measure(state, {"tiffinfo", TiffFileOf(static_cast<int>(state.range(0)))});
}
void BM_TiffInfoReadingData(benchmark::State& state) {
  Measure(state, {"tiffinfo", "-D", TiffFileOf(static_cast<int>(state.range(0)))});
}
void BM_Create(benchmark::State& state) {
  std::vector<std::string> args = {FAXPAGE_TOOL_PATH, "create", "--force",
                                   Scratch().File("created.fax")};
  args.insert(args.end(), static_cast<std::size_t>(state.range(0)), ImagePbm());
  Measure(state, args);
}
void BM_TiffcpCreate(benchmark::State& state) {
  std::vector<std::string> args = {"tiffcp", "-c", "g4"};
  args.insert(args.end(), static_cast<std::size_t>(state.range(0)), ImageTiff());
  args.push_back(Scratch().File("created.tif"));
  std::remove(args.back().c_str());
  Measure(state, args);
}

void PageSizes(benchmark::internal::Benchmark* b) {
  for (const int pages : kPageSizes) b->Arg(pages);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
void ImageCounts(benchmark::internal::Benchmark* b) {
  for (const int images : kImageCounts) b->Arg(images);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
BENCHMARK(BM_Info)->Apply(PageSizes);
BENCHMARK(BM_TiffInfo)->Apply(PageSizes);
BENCHMARK(BM_Check)->Apply(PageSizes);
BENCHMARK(BM_TiffInfoReadingData)->Apply(PageSizes);
BENCHMARK(BM_Thumbs)->Apply(PageSizes);
BENCHMARK(BM_ExtractAll)->Apply(PageSizes);
BENCHMARK(BM_Create)->Apply(ImageCounts);
BENCHMARK(BM_TiffcpCreate)->Apply(ImageCounts);

// The console report, keeping each benchmark's real time per iteration (ms) by name.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  // Time of name/size, or 0 when it did not run.
  double Time(const std::string& name, int size) const {
    const auto found = times_.find(name + "/" + std::to_string(size) + "/iterations:3/real_time");
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

void PrintGrowth(const TimeReporter& times, const char* label, const std::string& ours,
                 const std::string& peer, const int* sizes, std::size_t count) {
  const double first = times.Time(ours, sizes[0]);
  const double firstPeer = times.Time(peer, sizes[0]);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = times.Time(ours, sizes[i]);
    const double p = times.Time(peer, sizes[i]);
    if (t <= 0 || first <= 0) continue;
    std::printf(
        "ratio %-7s %6d: %9.1f ms, %6.2fx the time of %d (%.1fx the pages); peer %9.1f ms "
        "(%6.2fx of %d), ours / peer %.2f\n",
        label, sizes[i], t, t / first, sizes[0], static_cast<double>(sizes[i]) / sizes[0], p,
        firstPeer > 0 ? p / firstPeer : 0.0, sizes[0], p > 0 ? t / p : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeFiles()) {
    std::fprintf(stderr, "tool_scaling_bench: the files of the run could not be made\n");
    return 1;
  }
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGrowth(reporter, "info", "BM_Info", "BM_TiffInfo", kPageSizes, 3);
  PrintGrowth(reporter, "check", "BM_Check", "BM_TiffInfoReadingData", kPageSizes, 3);
  PrintGrowth(reporter, "thumbs", "BM_Thumbs", "BM_TiffInfoReadingData", kPageSizes, 3);
  PrintGrowth(reporter, "extract", "BM_ExtractAll", "BM_TiffInfoReadingData", kPageSizes, 3);
  PrintGrowth(reporter, "create", "BM_Create", "BM_TiffcpCreate", kImageCounts, 2);
  benchmark::Shutdown();
  return 0;
}
