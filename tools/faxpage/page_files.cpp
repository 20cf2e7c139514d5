#include "page_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "errors.h"
#include "fax_access.h"
#include "faxpage/findings.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// The name the user gave an output: "-" is standard output.
std::string ShownOutput(const std::string& name) {
  return IsStdStream(name) ? "(standard output)" : name;
}

}  // namespace

std::optional<io::OcrOptions> OcrOptionsOf(const Args& args) {
  try {
    return io::OcrRequest(args.Has("--ocr"), args.Value("--lang"), args.Has("--auto-rotate"));
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
}

std::unique_ptr<io::OcrEngines> LoadOcrEngines(const io::OcrOptions& options,
                                               const std::string& shownName, int engines) {
  try {
    return std::make_unique<io::OcrEngines>(options, engines);
  } catch (const io::OcrError& missing) {
    throw FileError(shownName, missing.what());
  }
}

io::OutputName ParseOutputName(const std::string& name) {
  try {
    return io::OutputName::Parse(name);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
}

bool WritePages(const FaxFile& file, const std::string& shownName,
                const std::vector<std::size_t>& indices, const PageTarget& target,
                io::TaskPool& pool, const PageEvents& events, io::OcrEngines* engines) {
  io::PageTarget pages;
  pages.format = target.format;
  pages.name = target.name;
  pages.stream = target.toStdout;
  pages.strict = target.strict;
  pages.group4 = target.group4;
  pages.pdfa = target.pdfa;
  pages.source = shownName;
  pages.ocr = target.ocr;
  try {
    io::CheckPageTarget(pages);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  // Loaded before any output is made, so that a missing language writes nothing.
  std::unique_ptr<io::OcrEngines> ownEngines;
  if (target.ocr && engines == nullptr) {
    ownEngines = LoadOcrEngines(
        *target.ocr, shownName,
        static_cast<int>(std::min(indices.size(), static_cast<std::size_t>(pool.threads()))));
    engines = ownEngines.get();
  }
  io::PageEvents written;
  written.pageDone = events.pageDone;
  written.damaged = [&](const PageInfo& page, const Damage& damage, const std::string& how) {
    events.warn("page " + std::to_string(page.number) + " is damaged: " +
                DescribeDamage(damage.damagedRows, damage.firstDamagedRow) + "; " + how);
  };
  written.textWarning = [&](const PageInfo& page, const std::string& why) {
    events.warn("page " + std::to_string(page.number) + ": " + why +
                "; written as its image alone, without text");
  };
  io::StagedOutputs outputs(target.toStdout ? STDOUT_FILENO : -1);
  try {
    const bool anyDamaged = io::WritePages(
        file, indices, pages, pool, [&](const std::string& name) { return outputs.Add(name); },
        written, engines);
    // Anything the tool printed to standard output itself goes first.
    if (target.toStdout) FlushStdout();
    outputs.CommitAll();
    return anyDamaged;
  } catch (const io::DamagedPageError& error) {
    throw FileError(shownName, error.what());
  } catch (const io::OutputError& error) {
    throw FileError(ShownOutput(error.output()), error.what());
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  } catch (const io::OcrError& error) {
    throw FileError(shownName, error.what());
  } catch (const Error& error) {
    ThrowFileError(error, shownName);
  }
}

}  // namespace faxpage
