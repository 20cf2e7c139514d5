#include "fax_input.h"

#include <utility>

#include "errors.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "faxpage/findings.h"
#include "faxpage/page_copy.h"
#include "reporting.h"

namespace faxpage {
namespace {

// Opens the input with the library, its errors as FileErrors naming it.
FaxFile OpenSource(const InputFile& input) {
  try {
    return input.Open();
  } catch (const Error& error) {
    throw FileError(input.name(), DescribeFileError(error));
  }
}

}  // namespace

bool IsFaxInput(const InputFile& input) {
  try {
    input.Open();
    return true;
  } catch (const Error&) {
    // Not a fax page file, or not one that opens: the image readers say what it is.
    return false;
  }
}

int FaxInputPages(const InputFile& input) {
  return static_cast<int>(OpenSource(input).size());
}

int AppendFaxInput(const InputFile& source, FaxFile& target, const std::string& targetName,
                   int existing, std::optional<Coding> coding) {
  const FaxFile from = OpenSource(source);
  if (existing + static_cast<long>(from.size()) > kMaxPages) {
    throw FileError(targetName, "the file would pass the most pages a file can hold (" +
                                    std::to_string(kMaxPages) + ")");
  }
  for (std::size_t index = 0; index < from.size(); ++index) {
    const std::string pageName = "page " + std::to_string(from.page(index).number) + ": ";
    // Reading (and coding anew) is the source's business, writing the target's.
    PageCopy copy;
    try {
      copy = CopyOfPage(from, index, coding);
    } catch (const Error& error) {
      throw FileError(source.name(), pageName + error.what());
    }
    if (copy.damage.damaged) {
      ReportWarning(source.name(),
                    "page " + std::to_string(index + 1) + " is damaged: " +
                        DescribeDamage(copy.damage.damagedRows, copy.damage.firstDamagedRow));
    }
    try {
      target.Append(copy.page);
    } catch (const Error& error) {
      throw FileError(targetName,
                      "appending " + pageName + "of " + source.name() + ": " + error.what());
    }
  }
  return static_cast<int>(from.size());
}

}  // namespace faxpage
