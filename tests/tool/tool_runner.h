// Runs the built faxpage tool as a process, as people meet it: arguments in, exit status and
// the text of standard output and standard error out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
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
// this process's environment.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::pair<std::string, std::string>>& env = {});

// The test build of the tool, whose host kernel has the fault seam, run with the host calls
// that faults (as FAXPAGE_HOST_FAULTS takes them, "write:2:short") plans made to fail. The
// shipped tool has no such seam.
ToolRun RunToolOverTestKernel(const std::vector<std::string>& args, const std::string& cwd,
                              const std::string& faults);

// The same, with input written to the tool's standard input through a pipe (which cannot
// seek, as in "cat file | faxpage info -").
ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// The same, run as the user uid with the one group gid (the caller must be root to change
// to another user).
ToolRun RunToolAsUser(uid_t uid, gid_t gid, const std::vector<std::string>& args,
                      const std::string& cwd);

// The same, with at most addressSpace bytes of address space (as `prlimit --as` gives it).
ToolRun RunToolInAddressSpace(std::uint64_t addressSpace, const std::vector<std::string>& args,
                              const std::string& cwd);

// faxpage started in the background (output discarded), to be signalled while it works. The
// destructor kills and reaps a process that was not waited for. With overTestKernel, the test
// build of the tool runs, whose library has the pause before a commit
// (FAXPAGE_TEST_PAUSE_BEFORE_COMMIT, FAXPAGE_TEST_PAUSE_IN_WRITE_BACK) that the shipped one
// lacks. With user, it runs as that user.
// A user to run the tool as (the caller must be root).
struct ToolUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

class RunningTool {
 public:
  RunningTool(const std::vector<std::string>& args, const std::string& cwd,
              const std::vector<std::pair<std::string, std::string>>& env,
              bool overTestKernel = false, std::optional<ToolUser> user = std::nullopt);
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool started() const { return pid_ > 0; }
  void Signal(int signal) const;
  // Waits for the process to end and returns its wait status.
  int Wait();

 private:
  pid_t pid_ = -1;
};

// Runs faxpage with its standard output and standard error on a pseudo-terminal, as in an
// interactive session, and returns everything the terminal received in out.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& cwd);

// Names of the entries of folder, sorted (to see that no working copy was left behind).
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace faxtest
