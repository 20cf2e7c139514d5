// The names of the hidden files beside a file (see hidden_names.h).
#include "hidden_names.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "fnv_hash.h"

namespace faxpage {
namespace {

constexpr char kCopyPrefix[] = ".faxpage-";
constexpr std::size_t kCopyLetters = 6;  // what mkstemp puts in place of XXXXXX
// This prefix begins with kCopyPrefix, so the length tells the two kinds apart: a copy's name has
// 9 + 6 = 15 characters, a journal's 17 + 16 = 33.
constexpr char kJournalPrefix[] = ".faxpage-journal-";

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare "a.fax" has an empty parent; "." stands in for it, so PathBeside gives "./" and the
  // name.
  return parent.empty() ? std::string(".") : parent.string();
}

std::string NameInFolder(const std::string& target) {
  return std::filesystem::path(target).filename().string();
}

std::string HiddenCopyPattern(const std::string& target) {
  return PathBeside(target, std::string(kCopyPrefix) + std::string(kCopyLetters, 'X'));
}

bool IsHiddenCopyName(const std::string& name) {
  const std::string prefix = kCopyPrefix;
  if (name.size() != prefix.size() + kCopyLetters || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 may be.
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::string HiddenCopyName(const std::string& target, const std::string& copy) {
  const std::string name = NameInFolder(copy);
  // The paths are compared as text, not resolved: for target "a.fax", "./.faxpage-Ab12Cd" is
  // accepted, but ".faxpage-Ab12Cd" gives an empty result.
  if (!IsHiddenCopyName(name) || PathBeside(target, name) != copy) return {};
  return name;
}

std::string PathBeside(const std::string& target, const std::string& name) {
  return (std::filesystem::path(FolderOf(target)) / name).string();
}

std::string JournalPath(const std::string& target) {
  const std::string name = NameInFolder(target);
  // Only the name is hashed, so another spelling of the folder's path leads to the same journal
  // name.
  const std::uint64_t hash =
      Fnv1a(kFnvOffset, reinterpret_cast<const unsigned char*>(name.data()), name.size());
  // Sixteen digits and the terminating null; %016llx pads small hashes with zeros.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return (std::filesystem::path(FolderOf(target)) / (kJournalPrefix + std::string(digits)))
      .string();
}

}  // namespace faxpage
