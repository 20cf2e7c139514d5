// Summaries of a recovery, for people and as JSON.
#include "recovery_summary.h"

#include <cstdio>

#include "json_text.h"
#include "reporting.h"

namespace faxpage {
namespace {

const char* RecoveryName(Recovery how) {
  switch (how) {
    case Recovery::kIntact:
      return "intact";
    case Recovery::kNewThumbnail:
      return "new-thumbnail";
    case Recovery::kSizesRepaired:
      return "sizes-repaired";
    case Recovery::kHeaderRebuilt:
      return "header-rebuilt";
    case Recovery::kCutShort:
      return "cut-short";
  }
  return "intact";
}

std::string Span(std::uint64_t begin, std::uint64_t end) {
  return "bytes " + std::to_string(begin) + " to " + std::to_string(end);
}

}  // namespace

// Repaired pages and lost ones go through ReportWarning, the rest straight to standard error;
// under Quiet even the warnings are left out.
void PrintRecoverySummary(const RecoveryReport& report, const std::string& input,
                          const std::string& output) {
  if (Quiet()) return;
  // Pages and lost stretches in file order, as they lie in the damaged file.
  auto page = report.pages.begin();
  auto stretch = report.lost.begin();
  // Merges the two lists by where their entries begin, which relies on each list being in file
  // order already. With pages at 0 and 500 and a stretch at 300, the order is page, stretch, page.
  while (page != report.pages.end() || stretch != report.lost.end()) {
    // The end of a list is tested before its iterator is used: once the stretches run out the
    // pages follow, and the other way round. On equal starts the stretch goes first.
    if (stretch == report.lost.end() ||
        (page != report.pages.end() && page->begin < stretch->begin)) {
      const std::string where =
          "page " + std::to_string(page->number) + " (" + Span(page->begin, page->end) + ")";
      // An intact page may have an empty note, which then leaves out the semicolon; for any other
      // outcome the note is the message.
      if (page->how == Recovery::kIntact)
        std::fprintf(stderr, "%s: %s: recovered intact%s%s\n", input.c_str(), where.c_str(),
                     page->note.empty() ? "" : "; ", page->note.c_str());
      else
        ReportWarning(input, where + ": " + page->note);
      ++page;
    } else {
      if (stretch->pageLost)
        ReportWarning(input, Span(stretch->begin, stretch->end) + " lost: " + stretch->reason);
      else
        std::fprintf(stderr, "%s: %s skipped: %s\n", input.c_str(),
                     Span(stretch->begin, stretch->end).c_str(), stretch->reason.c_str());
      ++stretch;
    }
  }
  if (report.searchCut)
    ReportWarning(input,
                  "the file holds so many false page signatures that later ones were "
                  "judged by their header alone");
  const int recovered = static_cast<int>(report.pages.size());
  const int lost = report.pagesLost();
  int cut = 0;
  // Counts the pages that lost rows, not the rows: losses of 5, 0 and 12 give 2.
  for (const RecoveredPage& page : report.pages) cut += page.rowsLost > 0 ? 1 : 0;
  const std::string cutNote =
      cut == 0 ? ""
               : ", " + std::to_string(cut) + (cut == 1 ? " page" : " pages") + " with rows lost";
  // Found is the sum of recovered and lost, so 3 recovered and 1 lost read as 4 pages found. With
  // nothing recovered the output is not named.
  std::fprintf(stderr, "%s: %d %s found, %d recovered, %d lost%s%s%s\n", input.c_str(),
               recovered + lost, recovered + lost == 1 ? "page" : "pages", recovered, lost,
               cutNote.c_str(), recovered > 0 ? "; written to " : "",
               recovered > 0 ? output.c_str() : "");
}

// Builds one line of JSON by hand. Free text goes through JsonString, which supplies the quotes,
// while the status and compression words are fixed and are put between quotes directly.
std::string RecoveryJson(const RecoveryReport& report, const std::string& input,
                         const std::string& output) {
  const int recovered = static_cast<int>(report.pages.size());
  const int lost = report.pagesLost();
  std::string json = "{\"file\": " + JsonString(input) +
                     ", \"output\": " + (recovered > 0 ? JsonString(output) : std::string("null")) +
                     ", \"size\": " + std::to_string(report.fileSize) +
                     ", \"found\": " + std::to_string(recovered + lost) +
                     ", \"recovered\": " + std::to_string(recovered) +
                     ", \"lost\": " + std::to_string(lost) +
                     ", \"complete\": " + (report.complete() ? "true" : "false") +
                     ", \"searchCut\": " + (report.searchCut ? "true" : "false") + ", \"pages\": [";
  for (std::size_t i = 0; i < report.pages.size(); ++i) {
    const RecoveredPage& page = report.pages[i];
    // The separator goes in front of each entry but the first, so an empty list stays [] and no
    // comma trails.
    json += (i == 0 ? "" : ", ");
    json += "{\"number\": " + std::to_string(page.number) +
            ", \"begin\": " + std::to_string(page.begin) +
            ", \"end\": " + std::to_string(page.end) + ", \"status\": \"" + RecoveryName(page.how) +
            "\", \"width\": " + std::to_string(page.width) +
            ", \"height\": " + std::to_string(page.height) + ", \"compression\": \"" +
            (page.coding == Coding::kGroup4 ? "g4" : "g3") +
            "\", \"ydpi\": " + std::to_string(page.fine ? kFineYDpi : kStandardYDpi) +
            ", \"rowsLost\": " + std::to_string(page.rowsLost) +
            ", \"note\": " + JsonString(page.note) + "}";
  }
  json += "], \"lostBytes\": [";
  for (std::size_t i = 0; i < report.lost.size(); ++i) {
    const LostBytes& bytes = report.lost[i];
    json += (i == 0 ? "" : ", ");
    // Here page is a flag telling whether the stretch cost a page, not a page number.
    json += "{\"begin\": " + std::to_string(bytes.begin) +
            ", \"end\": " + std::to_string(bytes.end) +
            ", \"page\": " + (bytes.pageLost ? "true" : "false") +
            ", \"reason\": " + JsonString(bytes.reason) + "}";
  }
  json += "]}\n";
  return json;
}

}  // namespace faxpage
