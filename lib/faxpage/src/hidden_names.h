// The names of the hidden files the library keeps beside a file: a working copy is
// ".faxpage-" and six letters or digits mkstemp chooses, a write-back's journal
// ".faxpage-journal-" and sixteen hex digits of a hash of the file's name. Neither grows with
// the file's name, so that every name the file system takes for a file leaves room for its
// hidden files (a copy named after a file of 250 bytes would not fit in the 255 a name may
// have). The journal's name is found again from the file's name alone; the journal itself
// names the file in full, so that two names that share a hash are told apart.
#pragma once

#include <string>

namespace faxpage {

// The folder of path ("." for a bare name).
std::string FolderOf(const std::string& path);

// The mkstemp pattern of a working copy of target: ".faxpage-XXXXXX" in target's folder.
std::string HiddenCopyPattern(const std::string& target);

// Whether name (a name in a folder, no path) is one HiddenCopyPattern gives: ".faxpage-" and
// six letters or digits, nothing that leads out of the folder.
bool IsHiddenCopyName(const std::string& name);

// The name copy has in target's folder when it is a working copy beside target; empty when it
// is anything else.
std::string HiddenCopyName(const std::string& target, const std::string& copy);

// The path of the file named name in target's folder.
std::string PathBeside(const std::string& target, const std::string& name);

// ".faxpage-journal-HASH" in target's folder, HASH the sixteen hex digits of the 64-bit hash
// of target's name in its folder.
std::string JournalPath(const std::string& target);

// target's name in its folder, as the journal records it.
std::string NameInFolder(const std::string& target);

}  // namespace faxpage
