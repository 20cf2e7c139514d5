#include "fax_input.h"

#include <utility>

#include "errors.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "reporting.h"

namespace faxpage {
namespace {

// Opens the input with the library, its errors as FileErrors naming it.
FaxFile OpenSource(const InputFile& input) {
  try {
    return input.Open();
  } catch (const Error& error) {
    throw FileError(input.name(), error.what());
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
    const PageInfo& page = from.page(index);
    const std::string pageName = "page " + std::to_string(page.number) + ": ";
    // Reading is the source's business, writing the target's.
    EncodedPage stored;
    DecodedPage decoded;
    const bool recode = coding && *coding != page.coding;
    try {
      if (recode) {
        decoded = from.Decode(index);
      } else {
        stored = from.ReadEncoded(index);
      }
    } catch (const Error& error) {
      throw FileError(source.name(), pageName + error.what());
    }
    if (recode && decoded.damage.damaged) {
      ReportWarning(source.name(),
                    "page " + std::to_string(page.number) + " is damaged: " +
                        DescribeDamage(decoded.damage.damagedRows, decoded.damage.firstDamagedRow));
    }
    try {
      if (recode) {
        decoded.image.xDpi = page.xDpi();
        decoded.image.yDpi = page.yDpi();
        target.Append(decoded.image, *coding);
      } else {
        target.Append(stored);
      }
    } catch (const Error& error) {
      throw FileError(targetName,
                      "appending " + pageName + "of " + source.name() + ": " + error.what());
    }
  }
  return static_cast<int>(from.size());
}

}  // namespace faxpage
