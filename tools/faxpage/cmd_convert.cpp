// faxpage convert FILE... -o TEMPLATE [-j N] [--strict] [--pdfa] [--update] [--g4] [--ocr
// [--lang L] [--auto-rotate]]: whole fax page files, or folders of them, each to one PDF or TIFF
// (or a PBM or PNG per page; a PDF with its pages' text under --ocr), on every core: files are
// converted side by side, and the pages of each on every thread that has nothing else to do. A file
// that fails is reported and the others go on.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "faxpage-io/convert_plan.h"
#include "faxpage-io/task_pool.h"
#include "jobs_option.h"
#include "page_files.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

namespace fs = std::filesystem;

// Messages and the progress bar from several threads, one at a time.
class Console {
 public:
  Console(int totalPages, bool showBar) : bar_(totalPages, showBar) {}
  void PageDone(const std::string& label) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Show(++done_, label);
  }
  void Warn(const std::string& file, const std::string& message) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
    ReportWarning(file, message);
  }
  void Fail(const FileError& error) {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
    ReportError(error);
  }
  void Finish() {
    const std::lock_guard<std::mutex> held(lock_);
    bar_.Clear();
  }

 private:
  std::mutex lock_;
  ProgressBar bar_;
  int done_ = 0;
};

// How every file of a run is written: the target's settings (its name aside) and, with OCR,
// the engines every file's pages are read on.
struct RunSettings {
  PageTarget target;
  io::OcrEngines* engines = nullptr;
};

// Converts one file; false when it failed (reported), as with strict for a damaged page, whose
// output is then not written.
bool Convert(const io::ConvertJob& job, const RunSettings& run, io::TaskPool& pool,
             Console& console) {
  try {
    const InputFile input(job.input);
    const FaxFile file = OpenFaxFile(input);
    PageTarget target = run.target;
    target.name = ParseOutputName(job.output);
    // The output's folder is made when it is missing.
    const fs::path folder = fs::path(target.name.ForPage(1)).parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    std::vector<std::size_t> indices(file.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    PageEvents events;
    events.warn = [&](const std::string& message) { console.Warn(job.input, message); };
    events.pageDone = [&] { console.PageDone(job.input); };
    WritePages(file, job.input, indices, target, pool, events, run.engines);
    RequireSoundChain(file, job.input);
    return true;
  } catch (const FileError& error) {
    console.Fail(error);
  } catch (const UsageError& error) {
    console.Fail(FileError(job.input, error.what()));
  } catch (const std::bad_alloc&) {
    console.Fail(FileError(job.input, "not enough memory"));
  } catch (const std::exception& error) {
    console.Fail(FileError(job.input, error.what()));
  }
  return false;
}

// "1 file converted", "3 files converted, 12 up to date, 1 failed": the summary of --update.
std::string UpdateSummary(std::size_t converted, std::size_t upToDate, std::size_t failed) {
  std::string summary = std::to_string(converted) + (converted == 1 ? " file" : " files") +
                        " converted, " + std::to_string(upToDate) + " up to date";
  if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
  return summary;
}

}  // namespace

int RunConvert(const Args& args) {
  if (args.positional.empty()) throw UsageError("convert takes at least one FILE or folder");
  const std::string* pattern = args.Value("--output");
  if (pattern == nullptr) throw UsageError("convert needs -o TEMPLATE");
  const int jobs = JobsOption(args);
  const bool strict = args.Has("--strict");
  const bool group4 = args.Has("--g4");
  const bool pdfa = args.Has("--pdfa");
  const bool update = args.Has("--update");
  const std::optional<io::OcrOptions> ocr = OcrOptionsOf(args);

  for (const std::string& name : args.positional) {
    if (IsStdStream(name)) throw UsageError("convert reads named files, not standard input");
  }
  // The files, folders walked for their .fax files, and the name of each one's output.
  io::ConvertPlan plan;
  try {
    plan = io::PlanConvert(args.positional, *pattern);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  io::PageTarget sampleTarget;
  sampleTarget.format = plan.format;
  sampleTarget.pdfa = pdfa;
  sampleTarget.ocr = ocr;
  try {
    io::CheckPageTarget(sampleTarget);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  for (const io::SourceNote& note : plan.warnings) ReportWarning(note.source, note.message);
  for (const io::SourceNote& note : plan.failures)
    ReportError(FileError(note.source, note.message));
  bool failed = !plan.failures.empty();
  std::vector<io::ConvertJob>& work = plan.jobs;
  // With --update, outputs no older than their inputs stay as they are.
  const std::size_t listed = work.size();
  if (update) std::erase_if(work, [](const io::ConvertJob& job) { return io::UpToDate(job); });
  const std::size_t upToDate = listed - work.size();

  RunSettings run;
  run.target.format = plan.format;
  run.target.strict = strict;
  run.target.group4 = group4;
  run.target.pdfa = pdfa;
  run.target.ocr = ocr;
  io::TaskPool pool(jobs);
  // The bar counts pages, and so does the number of engines to load: the files are indexed
  // once beforehand when either needs it.
  const bool showBar = !Quiet() && ProgressBar::OnTerminal();
  int totalPages = 0;
  if (showBar || ocr) {
    std::vector<int> counts(work.size(), 0);
    pool.ForEach(work.size(), [&](std::size_t i) {
      try {
        counts[i] = static_cast<int>(FaxFile::Open(work[i].input).size());
      } catch (const std::exception&) {
        // Reported when the file's turn comes.
      }
    });
    for (const int count : counts) totalPages += count;
  }
  // One set of engines for the run, one for each thread that will read (no more than there are
  // pages), loaded side by side before any output is made: a missing language fails the
  // command with nothing written.
  std::unique_ptr<io::OcrEngines> engines;
  if (ocr && !work.empty()) {
    engines = LoadOcrEngines(*ocr, work.front().input, std::min(pool.threads(), totalPages));
    run.engines = engines.get();
  }
  Console console(totalPages, showBar);
  std::vector<char> ok(work.size(), 0);
  pool.ForEach(work.size(), [&](std::size_t i) { ok[i] = Convert(work[i], run, pool, console); });
  console.Finish();
  const auto failures = static_cast<std::size_t>(std::count(ok.begin(), ok.end(), 0));
  if (update && !Quiet()) {
    std::printf("%s\n", UpdateSummary(work.size() - failures, upToDate, failures).c_str());
    FlushStdout();
  }
  failed = failed || failures > 0;
  return failed ? kExitFailure : kExitOk;
}

}  // namespace faxpage
