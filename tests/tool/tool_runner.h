// Runs the built faxpage tool as a process, as people meet it: arguments in, exit status and
// the text of standard output and standard error out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace faxtest {

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs faxpage with args in folder cwd, with the extra environment variables env on top of
// this process's environment, and, when addressSpace is not 0, at most that many bytes of
// address space (as `prlimit --as` gives it).
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::pair<std::string, std::string>>& env = {},
                std::uint64_t addressSpace = 0);

// Runs faxpage with its standard output and standard error on a pseudo-terminal, as in an
// interactive session, and returns everything the terminal received in out.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& cwd);

// Names of the entries of folder, sorted (to see that no working copy was left behind).
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace faxtest
