#include "page_files.h"

#include <memory>
#include <stdexcept>

#include "errors.h"
#include "fax_access.h"
#include "faxpage/findings.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// The outputs of one WritePages call, removed again unless all of them were committed. Its
// files keep their places while it grows, so that threads may write into them.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  const std::string& Add(const std::string& name) {
    return files_.emplace_back(std::make_unique<OutputFile>(name))->path();
  }
  void CommitAll() {
    for (auto& file : files_) file->Commit(true);
  }

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// The name the user gave an output: "-" is standard output.
std::string ShownOutput(const std::string& name) {
  return IsStdStream(name) ? "(standard output)" : name;
}

}  // namespace

io::OutputName ParseOutputName(const std::string& name) {
  try {
    return io::OutputName::Parse(name);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
}

bool WritePages(const FaxFile& file, const std::string& shownName,
                const std::vector<std::size_t>& indices, const PageTarget& target,
                io::TaskPool& pool, const PageEvents& events) {
  io::PageTarget pages;
  pages.format = target.format;
  pages.name = target.name;
  pages.stream = target.toStdout;
  io::PageEvents written;
  written.pageDone = events.pageDone;
  written.damaged = [&](const PageInfo& page, const Damage& damage, const std::string& how) {
    events.warn("page " + std::to_string(page.number) + " is damaged: " +
                DescribeDamage(damage.damagedRows, damage.firstDamagedRow) + "; " + how);
  };
  OutputSet outputs;
  try {
    const bool anyDamaged = io::WritePages(
        file, indices, pages, pool, [&](const std::string& name) { return outputs.Add(name); },
        written);
    outputs.CommitAll();
    return anyDamaged;
  } catch (const io::OutputError& error) {
    throw FileError(ShownOutput(error.output()), error.what());
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  } catch (const Error& error) {
    ThrowFileError(error, shownName);
  }
}

}  // namespace faxpage
