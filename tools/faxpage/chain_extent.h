// Where a fax page file's chain of pages ends, what lies behind it, and clearing what a deletion
// leaves there. The filter module deletes a page by moving the later pages up over it and ending
// the chain at its new end; it cannot shorten the file, so the bytes from the new end to the old
// one (a copy of the last page, or the deleted page itself) would stay in the file. The tool, as
// the host, removes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace faxpage {

// The end of a file's page chain and of the file itself.
struct ChainExtent {
  // Offset just behind the last page, as its header's sizes say (it may lie beyond the end of
  // a cut-off file). A last page whose sizes wrap around, or reach past 4 GiB, is taken to run
  // to the end of the file.
  std::uint64_t chainEnd = 0;
  std::uint64_t fileSize = 0;
};

// A place behind the chain where a page header appears to begin: the page signature, and a
// data offset that points just behind those 128 bytes, as in every header the format's writers
// leave (a deletion patches it in every header it moves). complete is false for a signature
// that starts fewer than 128 bytes before the end of the file.
struct StrayHeader {
  std::uint64_t offset = 0;
  bool complete = true;
};

// The first stray header at or behind from in the file at path; nullopt when there is none, or
// when reading failed (with *error set).
std::optional<StrayHeader> FindPageHeaderAfter(const std::string& path, std::uint64_t from,
                                               std::string* error);

// Measures the fax page file at path. nullopt with a message when it cannot be read or is no
// fax page file.
std::optional<ChainExtent> MeasureChain(const std::string& path, std::string* error);

// After a page was deleted from the file at path, which measured as before just ahead of the
// deletion, leaves no byte of the old chain behind the new one: when the old chain ran to the
// end of the file, the file is cut where the chain now ends; when other bytes followed it,
// those stay where they are and the bytes between the new and the old chain end are zeroed.
bool ClearVacatedBytes(const std::string& path, const ChainExtent& before, std::string* error);

}  // namespace faxpage
