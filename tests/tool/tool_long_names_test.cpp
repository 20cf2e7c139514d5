// Names as long as a file's name may be (255 bytes): every command that writes a file writes it
// under such a name, its hidden copies and staged outputs taking short names of their own, and
// what it writes is byte for byte what it writes under a short name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

// A command, with "FAX" standing for the fax page file's name and "OUT" for the output's.
struct Case {
  const char* what;
  std::vector<std::string> args;
  const char* extension = "";  // the output's; empty when the fax page file is the output
  bool perPage = false;        // OUT holds a page number (%d): an output for pages 1 and 2
  bool faxBefore = true;       // the fax page file exists before the command
};

// The names one run of a case uses.
struct Names {
  std::string fax;
  std::string out;                   // the OUT given, a template when per page
  std::vector<std::string> outputs;  // the files the command writes
};

// Short names, or names of length bytes (the outputs' names, a per-page one once its page
// number is in).
Names NamesFor(const Case& c, std::size_t length) {
  const std::string ext = c.extension;
  Names names;
  names.fax = length == 0 ? "f.fax" : std::string(length - 4, 'f') + ".fax";
  if (ext.empty()) {
    names.outputs = {names.fax};
    return names;
  }
  if (!c.perPage) {
    names.out = length == 0 ? "out" + ext : std::string(length - ext.size(), 'o') + ext;
    names.outputs = {names.out};
    return names;
  }
  const std::string stem = length == 0 ? "out" : std::string(length - ext.size() - 2, 'o');
  names.out = stem + "-%d" + ext;
  names.outputs = {stem + "-1" + ext, stem + "-2" + ext};
  return names;
}

// Runs c with names in a fresh folder holding page.pbm and (when c needs one) the two pages
// of fax; the outputs' bytes in order, and the folder's entries.
struct Ran {
  ToolRun run;
  std::vector<Bytes> outputs;
  std::vector<std::string> entries;
};

Ran RunCase(const Case& c, const Names& names, const Bytes& page, const Bytes& fax) {
  TempDir dir;
  WriteBytes(dir.File("page.pbm"), page);
  if (c.faxBefore) WriteBytes(dir.File(names.fax), fax);
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "FAX") arg = names.fax;
    if (arg == "OUT") arg = names.out;
  }
  Ran ran;
  ran.run = RunTool(args, dir.path().string());
  for (const std::string& output : names.outputs) {
    ran.outputs.push_back(std::filesystem::exists(dir.File(output)) ? ReadBytes(dir.File(output))
                                                                    : Bytes{});
  }
  ran.entries = FolderEntries(dir.path().string());
  return ran;
}

TEST(ToolLongNames, EveryCommandWritesUnderTheLongestNames) {
  const Bytes page{'P', '4', '\n', '1', '6', ' ', '2', '\n', 0xF0, 0x0F, 0x0F, 0xF0};
  Bytes fax;
  {
    TempDir scratch;
    WriteBytes(scratch.File("page.pbm"), page);
    ASSERT_EQ(RunTool({"create", "f.fax", "page.pbm", "page.pbm"}, scratch.path().string()).status,
              0);
    fax = ReadBytes(scratch.File("f.fax"));
  }
  const Case cases[] = {
      {"create", {"create", "FAX", "page.pbm", "page.pbm"}, "", false, false},
      {"add", {"add", "FAX", "page.pbm"}},
      {"add --in-place", {"add", "FAX", "page.pbm", "--in-place"}},
      {"delete", {"delete", "FAX", "1"}},
      {"delete --in-place", {"delete", "FAX", "1", "--in-place"}},
      {"extract of one page", {"extract", "FAX", "2", "-o", "OUT"}, ".pbm"},
      {"extract per page", {"extract", "FAX", "all", "-o", "OUT"}, ".pbm", true},
      {"extract a PDF per page", {"extract", "FAX", "all", "-o", "OUT"}, ".pdf", true},
      {"convert to PDF", {"convert", "FAX", "-o", "OUT"}, ".pdf"},
      {"convert to TIFF", {"convert", "FAX", "-o", "OUT"}, ".tif"},
      {"recover", {"recover", "FAX", "-o", "OUT"}, ".fax"},
      {"thumbs", {"thumbs", "FAX", "-o", "OUT"}, ".png"},
  };
  for (const Case& c : cases) {
    const Ran expected = RunCase(c, NamesFor(c, 0), page, fax);
    ASSERT_EQ(expected.run.status, 0) << c.what << ": " << expected.run.err;
    for (const Bytes& output : expected.outputs) ASSERT_FALSE(output.empty()) << c.what;
    for (const std::size_t length : {250u, 255u}) {
      const std::string what = std::string(c.what) + ", " + std::to_string(length) + " bytes";
      const Names names = NamesFor(c, length);
      for (const std::string& output : names.outputs) ASSERT_EQ(output.size(), length) << what;
      const Ran ran = RunCase(c, names, page, fax);
      EXPECT_EQ(ran.run.status, 0) << what << ": " << ran.run.err;
      EXPECT_EQ(ran.outputs, expected.outputs) << what;
      // The page, the fax page file and the outputs: no hidden file left behind.
      std::set<std::string> entries = {"page.pbm", names.fax};
      entries.insert(names.outputs.begin(), names.outputs.end());
      EXPECT_EQ(ran.entries, std::vector<std::string>(entries.begin(), entries.end())) << what;
    }
  }
}

}  // namespace
}  // namespace faxtest
