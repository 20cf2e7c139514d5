// The working copies killed writers left in a folder (see faxpage/replace.h).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "edit_journal.h"
#include "faxpage/replace.h"
#include "hidden_names.h"

namespace faxpage {

// Copies and journals are gathered in one pass and compared only afterwards, since a folder is
// listed in no particular order and a journal may come after the copy it names. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> LeftoverHiddenCopies(const std::string& folder) {
  std::vector<std::string> copies;
  std::set<std::string> journalled;  // the names of the copies journals keep
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Kept apart from error, so that an entry whose type cannot be read is skipped without ending
    // the walk.
    std::error_code ignored;
    if (IsHiddenCopyName(name) && it->is_regular_file(ignored)) {
      copies.push_back(name);
    } else if (IsJournalName(name)) {
      const std::optional<JournalRecord> record = ReadJournalAt(it->path().string());
      if (record) journalled.insert(record->copyName);
    }
  }
  std::vector<std::string> leftovers;
  for (const std::string& name : copies) {
    if (journalled.count(name) == 0)
      leftovers.push_back((std::filesystem::path(folder) / name).string());
  }
  // Sorted so that the result does not depend on the listing's order.
  std::sort(leftovers.begin(), leftovers.end());
  return leftovers;
}

}  // namespace faxpage
