// Deleting page 1 of a large fax page file in place, beside a plain sequential copy of the same
// bytes in the same run: every later page is moved up by one page through the module's bounded
// transfer buffer, so the copy is the natural yardstick for its throughput. Peak memory is
// reported at two file sizes to show that it does not grow with the file.
//
// Each iteration first copies the bytes that the deletion will move (everything behind page 1)
// to a second file with read()/write() in 32 KiB blocks, the transfer buffer's size: once into a
// fresh file, as a plain copy does, and once over that file's bytes, which, like the deletion,
// allocates no new file space. Then it deletes page 1. All work on the page cache of a file just
// written, so the ratios compare the work done, not the disk.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/page_header.h"
#include "hostkernel/fault_injection.h"
#include "module/entry_points.h"
#include "support/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page as a 1728 x 2292 fine text page comes out of a Group 4 coder: about 60 KB of data and
// the 1/16 thumbnail of 14 x 143 bytes.
constexpr std::uint32_t kDataBytes = 60000;
constexpr std::uint8_t kThumbRowBytes = 14;
constexpr std::uint8_t kThumbRows = 143;
constexpr std::uint32_t kPageBytes = kPageHeaderSize + kDataBytes + kThumbRowBytes * kThumbRows;
constexpr std::size_t kCopyBlock = 32768;

// Writes a file of `pages` pages laid out as the module writes them and returns its length.
std::uint64_t WriteFaxFile(const std::string& path, std::uint32_t pages) {
  std::vector<std::uint8_t> page(kPageBytes);
  std::mt19937 random(7);
  for (std::uint32_t i = kPageHeaderSize; i < kPageBytes; ++i) {
    page[i] = static_cast<std::uint8_t>(random());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint32_t n = 0; n < pages; ++n) {
    PageHeader header{};
    std::memcpy(header.signature, kPageSignature, sizeof kPageSignature);
    StoreLe16(header.width, 1728);
    StoreLe16(header.height, 2292);
    header.compression = 1;
    header.fineResolution = 1;
    const std::uint32_t position = n * kPageBytes;
    StoreLe32(header.dataOffset, position + kPageHeaderSize);
    StoreLe32(header.thumbOffset, position + kPageHeaderSize + kDataBytes);
    StoreLe16(header.pageCount, pages);
    header.thumbRowBytes = kThumbRowBytes;
    header.thumbRows = kThumbRows;
    StoreLe32(header.dataSize, kDataBytes);
    header.marker = 1;
    std::memcpy(page.data(), &header, sizeof header);
    out.write(reinterpret_cast<const char*>(page.data()), kPageBytes);
  }
  if (!out) throw std::runtime_error("cannot write " + path);
  return std::uint64_t{pages} * kPageBytes;
}

// Copies `length` bytes from offset `from` of source into destination, 32 KiB at a time: into a
// fresh file (truncate) as a plain copy does, or over the bytes of an existing one.
void SequentialCopy(const std::string& source, const std::string& destination, off_t from,
                    std::uint64_t length, bool truncate) {
  const int in = ::open(source.c_str(), O_RDONLY);
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0600);
  if (in < 0 || out < 0) throw std::runtime_error("cannot open the copy's files");
  std::vector<char> block(kCopyBlock);
  ::lseek(in, from, SEEK_SET);
  while (length > 0) {
    const std::size_t want = length < kCopyBlock ? static_cast<std::size_t>(length) : kCopyBlock;
    const ssize_t got = ::read(in, block.data(), want);
    if (got <= 0 || ::write(out, block.data(), static_cast<std::size_t>(got)) != got) {
      throw std::runtime_error("copy failed");
    }
    length -= static_cast<std::uint64_t>(got);
  }
  ::close(in);
  ::close(out);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or 0 where there is none.
std::int64_t ProcStatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  }
  return 0;
}

// Sets the peak resident size back to the current one (Linux: "5" to clear_refs).
void ResetPeakResidentSize() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_DeletePage1BesideCopy(benchmark::State& state) {
  const auto mebibytes = static_cast<std::uint64_t>(state.range(0));
  const auto pages = static_cast<std::uint32_t>((mebibytes << 20) / kPageBytes + 1);
  faxbench::ScratchFolder folder("faxpage-delete-bench-");
  const std::string path = folder.File("pages.fax");
  const std::string copy = folder.File("copy.bin");
  std::uint64_t chainBytes = WriteFaxFile(path, pages);

  std::uint64_t movedBytes = 0;
  double deleteSeconds = 0;
  double copySeconds = 0;
  double overwriteSeconds = 0;
  std::int64_t peakGrowthKiB = 0;
  std::int64_t peakKiB = 0;
  std::uint64_t allocations = 0;
  std::uint64_t chunkWrites = 0;
  std::uint64_t movedHeaders = 0;
  for (auto _ : state) {
    const std::uint64_t toMove = chainBytes - kPageBytes;

    const auto copyStart = Clock::now();
    SequentialCopy(path, copy, kPageBytes, toMove, true);
    copySeconds += Seconds(Clock::now() - copyStart);
    const auto overwriteStart = Clock::now();
    SequentialCopy(path, copy, kPageBytes, toMove, false);
    overwriteSeconds += Seconds(Clock::now() - overwriteStart);

    hostkernel::ResetFaults();
    ResetPeakResidentSize();
    const std::int64_t residentBefore = ProcStatusKiB("VmRSS");
    DeleteRequest request{path.c_str(), 1};
    const auto deleteStart = Clock::now();
    const std::int32_t status = fltDeletePage(&request);
    const double elapsed = Seconds(Clock::now() - deleteStart);
    state.SetIterationTime(elapsed);
    if (status != 1) {
      state.SkipWithError("fltDeletePage failed");
      break;
    }
    const std::int64_t peak = ProcStatusKiB("VmHWM");
    peakKiB = std::max(peakKiB, peak);
    peakGrowthKiB = std::max(peakGrowthKiB, peak - residentBefore);
    allocations += hostkernel::CallCount(hostkernel::HostOperation::kAllocate);
    const std::uint64_t headers = toMove / kPageBytes;
    // Writes: each moved header, the body chunks, the zeros that end the chain.
    chunkWrites += hostkernel::CallCount(hostkernel::HostOperation::kWrite) - headers - 1;
    movedHeaders += headers;
    deleteSeconds += elapsed;
    movedBytes += toMove;
    chainBytes -= kPageBytes;
  }

  const double iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(movedBytes));
  state.counters["file_MiB"] = static_cast<double>(mebibytes);
  state.counters["delete_MBps"] = static_cast<double>(movedBytes) / deleteSeconds / 1e6;
  state.counters["copy_MBps"] = static_cast<double>(movedBytes) / copySeconds / 1e6;
  state.counters["overwrite_MBps"] = static_cast<double>(movedBytes) / overwriteSeconds / 1e6;
  // Throughput of the deletion over that of the copy: above 1, the deletion is faster.
  state.counters["delete_vs_copy"] = copySeconds / deleteSeconds;
  state.counters["delete_vs_overwrite"] = overwriteSeconds / deleteSeconds;
  // The process's peak resident size during a deletion (benchmark library and all), and how far
  // it rose above the resident size just before the call.
  state.counters["peak_rss_KiB"] = static_cast<double>(peakKiB);
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowthKiB);
  state.counters["buffers_per_delete"] = static_cast<double>(allocations) / iterations;
  // 62,002 body bytes per page in chunks of at most 32,768: two per page.
  state.counters["chunks_per_page"] =
      static_cast<double>(chunkWrites) / static_cast<double>(movedHeaders);
}

BENCHMARK(BM_DeletePage1BesideCopy)
    ->Arg(200)
    ->Arg(400)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
