/*
 * Runs the tool in a forked child and turns the outcome into a status and text. Four of the run
 * functions differ only in what they pass to RunToolWith, which sends output to temporary files,
 * feeds any input, waits, and then reads the files back. RunToolOnTerminal collects output from a
 * pseudo-terminal while the child runs; RunningTool leaves its child running until Wait or the
 * destructor reaps it. A child that cannot execute the tool exits with status 127.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace faxtest {
namespace {

// The tool's path and args as the null-terminated argument vector execv takes.
class ToolArgv {
 public:
  explicit ToolArgv(const std::vector<std::string>& args, const char* tool = FAXPAGE_TOOL_PATH)
      : words_{tool} {
    words_.insert(words_.end(), args.begin(), args.end());
    // Pointers are taken once words_ is complete, since growing it later could move the strings
    // and leave them dangling.
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  ToolArgv(const ToolArgv&) = delete;
  ToolArgv& operator=(const ToolArgv&) = delete;
  char* const* data() { return pointers_.data(); }
  const char* path() const { return pointers_[0]; }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// RunTool with inChild run in the child before the tool starts (the child gives up when it
// returns false), and with input, when given, written to its standard input through a pipe.
ToolRun RunToolWith(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<std::pair<std::string, std::string>>& env,
                    const std::function<bool()>& inChild, const std::string* input = nullptr,
                    const char* tool = FAXPAGE_TOOL_PATH);

}  // namespace

ToolRun RunToolOverTestKernel(const std::vector<std::string>& args, const std::string& cwd,
                              const std::string& faults) {
  return RunToolWith(
      args, cwd, {{"FAXPAGE_HOST_FAULTS", faults}}, [] { return true; }, nullptr,
      FAXPAGE_FAULT_TOOL_PATH);
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::pair<std::string, std::string>>& env) {
  return RunToolWith(args, cwd, env, [] { return true; });
}

ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  return RunToolWith(
      args, cwd, env, [] { return true; }, &input);
}

ToolRun RunToolAsUser(uid_t uid, gid_t gid, const std::vector<std::string>& args,
                      const std::string& cwd) {
  return RunToolWith(args, cwd, {}, [uid, gid] {
    // The user changes last: once setuid has given up root, setgroups and setgid would be refused.
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
  });
}

ToolRun RunToolInAddressSpace(std::uint64_t addressSpace, const std::vector<std::string>& args,
                              const std::string& cwd) {
  return RunToolWith(args, cwd, {}, [addressSpace] {
    // Set in the child and kept across execv, so the limit binds the tool but not this process.
    const rlimit limit{static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  });
}

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         bool overTestKernel, std::optional<ToolUser> user) {
  ToolArgv argv(args, overTestKernel ? FAXPAGE_FAULT_TOOL_PATH : FAXPAGE_TOOL_PATH);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
      ::_exit(127);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv.path(), argv.data());
    ::_exit(127);
  }
}

RunningTool::~RunningTool() {
  // A pid of -1 (failed fork, or already reaped by Wait) must not reach kill, which would signal
  // every process the caller may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void RunningTool::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int RunningTool::Wait() {
  int wstatus = 0;
  // Forgetting the reaped pid keeps Signal and the destructor from hitting an unrelated process
  // that was given the same number. A later call returns 0 without waiting.
  if (pid_ > 0 && ::waitpid(pid_, &wstatus, 0) == pid_) pid_ = -1;
  return wstatus;
}

namespace {

ToolRun RunToolWith(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<std::pair<std::string, std::string>>& env,
                    const std::function<bool()>& inChild, const std::string* input,
                    const char* tool) {
  // Output goes to files outside cwd, so that the folder holds only what the tool made.
  char outName[] = "/tmp/faxpage-tool-out-XXXXXX";
  char errName[] = "/tmp/faxpage-tool-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);

  ToolArgv argv(args, tool);
  int pipeFds[2] = {-1, -1};
  if (input != nullptr && ::pipe(pipeFds) != 0) return ToolRun{};

  ToolRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    // chdir comes before inChild, so cwd is entered with this process's rights even when inChild
    // switches user.
    if (::chdir(cwd.c_str()) != 0 || !inChild()) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // The child closes its copy of the write end too; otherwise the tool would hold its own input
    // open and never see its end.
    if (input != nullptr) {
      ::dup2(pipeFds[0], STDIN_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::execv(argv.path(), argv.data());
    ::_exit(127);
  }
  // Output goes to files, so the tool cannot stall on a full output pipe while this process is
  // still writing its input.
  if (input != nullptr) {
    ::close(pipeFds[0]);
    // The tool may stop reading early (a usage error): then the writes fail with EPIPE
    // instead of ending this process.
    void (*previous)(int) = ::signal(SIGPIPE, SIG_IGN);
    const char* data = input->data();
    std::size_t left = input->size();
    // A pipe may take only part: after 60 of 100 bytes, data moves on by 60 and 40 are left.
    while (left > 0) {
      const ssize_t written = ::write(pipeFds[1], data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::close(pipeFds[1]);
    ::signal(SIGPIPE, previous);
  }
  int wstatus = 0;
  // Death by a signal or a failed fork leaves status at -1.
  if (child > 0 && ::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  }
  ::close(outFd);
  ::close(errFd);
  // Opened by name to read from the start: outFd shares its file offset with the child, whose
  // writes moved it on.
  run.out = ReadText(outName);
  run.err = ReadText(errName);
  ::unlink(outName);
  ::unlink(errName);
  return run;
}

}  // namespace

ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  ToolArgv argv(args);

  ToolRun run;
  int terminal = -1;
  // The terminal carries both output streams, so all text lands in run.out and run.err stays
  // empty.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execv(argv.path(), argv.data());
    ::_exit(127);
  }
  if (child < 0) return run;
  char buffer[4096];
  while (true) {
    // Reading comes before waiting, as a child that filled the terminal's buffer would block and
    // never exit.
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed its side
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  int wstatus = 0;
  if (::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus))
    run.status = WEXITSTATUS(wstatus);
  ::close(terminal);
  return run;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace faxtest
