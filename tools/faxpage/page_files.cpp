#include "page_files.h"

#include <unistd.h>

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
  pages.strict = target.strict;
  pages.group4 = target.group4;
  pages.pdfa = target.pdfa;
  pages.source = shownName;
  io::PageEvents written;
  written.pageDone = events.pageDone;
  written.damaged = [&](const PageInfo& page, const Damage& damage, const std::string& how) {
    events.warn("page " + std::to_string(page.number) + " is damaged: " +
                DescribeDamage(damage.damagedRows, damage.firstDamagedRow) + "; " + how);
  };
  io::StagedOutputs outputs(target.toStdout ? STDOUT_FILENO : -1);
  try {
    const bool anyDamaged = io::WritePages(
        file, indices, pages, pool, [&](const std::string& name) { return outputs.Add(name); },
        written);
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
  } catch (const Error& error) {
    ThrowFileError(error, shownName);
  }
}

}  // namespace faxpage
