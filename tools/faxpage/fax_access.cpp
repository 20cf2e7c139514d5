/*
 * Puts the library's file opening, page decoding and chain check behind calls whose failures leave
 * as FileErrors. Opening and decoding run inside OnFaxFile, which hands each library Error to
 * ThrowFileError. Damage is milder: it becomes a warning and the command goes on.
 */
#include "fax_access.h"

#include "errors.h"
#include "faxpage/findings.h"
#include "reporting.h"

namespace faxpage {

void ThrowFileError(const Error& error, const std::string& shownName, const std::string& context) {
  throw FileError(shownName, context + DescribeFileError(error));
}

FaxFile OpenFaxFile(const InputFile& input) {
  return OnFaxFile(input.name(), [&] { return input.Open(); });
}

DecodedPage DecodePage(const FaxFile& file, const std::string& shownName, std::size_t index) {
  // The inner handler sees bad_alloc before OnFaxFile's own, whose message could not name the
  // page; index 2 is reported as page 3.
  return OnFaxFile(shownName, [&] {
    try {
      return file.Decode(index);
    } catch (const std::bad_alloc&) {
      throw FileError(shownName, "page " + std::to_string(index + 1) + ": not enough memory");
    }
  });
}

void WarnIfDamaged(const std::string& shownName, std::size_t index, const Damage& damage) {
  if (!damage.damaged) return;
  ReportWarning(shownName, "page " + std::to_string(index + 1) + " is damaged: " +
                               DescribeDamage(damage.damagedRows, damage.firstDamagedRow));
}

void RequireSoundChain(const FaxFile& file, const std::string& shownName) {
  const std::string fault = DescribeChainFault(file);
  if (!fault.empty()) throw FileError(shownName, fault);
}

}  // namespace faxpage
