#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace faxpage::io {
namespace {

constexpr std::size_t kHeadBytes = 16 * 1024;  // the start of a child's messages kept
constexpr std::size_t kTailBytes = 4 * 1024;   // and the end
constexpr auto kWatchInterval = std::chrono::milliseconds(25);

// The signals whose handlers or dispositions a child must not take over from this process:
// the tool's cleanup handlers would remove its hidden files from the child, and an ignored
// SIGPIPE or SIGXFSZ would let a child run on past a closed reader or a full file.
constexpr int kDefaultSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGXCPU};

// This process's address space in bytes, 0 when it cannot be read.
std::uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return 0;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Sets both limits of resource to value, never above the hard limit already set.
// Async-signal-safe.
void Bound(int resource, std::uint64_t value) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return;
  rlim_t bound = static_cast<rlim_t>(value);
  if (limit.rlim_max != RLIM_INFINITY && bound > limit.rlim_max) bound = limit.rlim_max;
  limit.rlim_cur = bound;
  limit.rlim_max = bound;
  ::setrlimit(resource, &limit);
}

// What every child does before it starts its program: the signal mask and the signals above
// back to the defaults, no core file (a child killed at its memory bound would write one the
// size of that bound), and the bounds set. Async-signal-safe.
void EnterChild(const ChildBounds& bounds) {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  for (const int signal : kDefaultSignals) ::sigaction(signal, &standard, nullptr);
  Bound(RLIMIT_CORE, 0);
  if (bounds.cpuSeconds != 0) {
    // The soft bound sends SIGXCPU, which says why the child ended; the hard one, a second
    // later, SIGKILL, for a child that ignores the first.
    Bound(RLIMIT_CPU, bounds.cpuSeconds + 1);
    rlimit cpu{};
    if (::getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_max > bounds.cpuSeconds) {
      cpu.rlim_cur = bounds.cpuSeconds;
      ::setrlimit(RLIMIT_CPU, &cpu);
    }
  }
  if (bounds.memoryBytes != 0) Bound(RLIMIT_AS, bounds.memoryBytes);
  if (bounds.fileBytes != 0) Bound(RLIMIT_FSIZE, bounds.fileBytes);
}

// Puts each of sources[i] on descriptor i, then closes every descriptor from count on. A
// source already on a low number is first copied above the range, so that no dup2 overwrites
// a source still to be placed. False when a descriptor cannot be placed. Async-signal-safe.
bool PlaceDescriptors(int* sources, int count) {
  for (int i = 0; i < count; ++i) {
    if (sources[i] < count) {
      sources[i] = ::fcntl(sources[i], F_DUPFD, count);
      if (sources[i] < 0) return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (::dup2(sources[i], i) < 0) return false;
  }
  ::close_range(static_cast<unsigned>(count), ~0U, 0);
  return true;
}

// What the folder's files take on disk and how many entries it holds, below it too.
void MeasureFolder(const std::string& folder, std::uint64_t* bytes, std::uint64_t* entries) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                           error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    ++*entries;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0) {
      *bytes += static_cast<std::uint64_t>(info.st_blocks) * 512;
    }
  }
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Adopt(pid_t pid, Descriptor messages,
                                                  const ChildBounds& bounds, std::string* error) {
  try {
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(messages), bounds));
  } catch (const std::exception& failure) {
    // No watch could be started: the child must not run on unbounded and unreaped.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    *error = std::string("no thread to watch a child process: ") + failure.what();
    return nullptr;
  }
}

bool MakePipe(Descriptor* readEnd, Descriptor* writeEnd, std::string* error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    *error = std::string("no pipe to a child process: ") + std::strerror(errno);
    return false;
  }
  *readEnd = Descriptor(ends[0]);
  *writeEnd = Descriptor(ends[1]);
  return true;
}

ChildProcess::ChildProcess(pid_t pid, Descriptor messages, const ChildBounds& bounds)
    : pid_(pid), messages_(std::move(messages)), bounds_(bounds) {
  watch_ = std::thread([this] { Watch(); });
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    Kill();
    Wait();
  }
}

std::unique_ptr<ChildProcess> ChildProcess::StartProgram(const std::string& path,
                                                         const std::vector<std::string>& argv,
                                                         const std::vector<std::string>& env,
                                                         const std::string& cwd, int output,
                                                         const ChildBounds& bounds,
                                                         std::string* error) {
  // Everything the child needs is made here: between fork and exec only async-signal-safe
  // calls are sound in a process with other threads.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : env) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Descriptor messagesRead;
  Descriptor messagesWrite;
  if (nothing.get() < 0 || !MakePipe(&messagesRead, &messagesWrite, error)) {
    if (nothing.get() < 0) *error = std::string("/dev/null: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    int sources[] = {nothing.get(), output, messagesWrite.get()};
    if (!PlaceDescriptors(sources, 3) || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    EnterChild(bounds);
    ::execve(path.c_str(), args.data(), environment.data());
    ::_exit(127);
  }
  if (pid < 0) {
    *error = std::string("no child process: ") + std::strerror(errno);
    return nullptr;
  }
  return Adopt(pid, std::move(messagesRead), bounds, error);
}

bool ChildProcess::EndsWithin(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (!reaped_) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid_) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::Kill() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  end_.killed = true;
}

const ChildEnd& ChildProcess::Wait() {
  if (reaped_) return end_;
  // The watch ends with the child; until it is reaped below, its process id stays its own, so
  // that neither Kill nor the watch can signal another process.
  watch_.join();
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  reaped_ = true;
  if (waited == pid_) {
    end_.exited = WIFEXITED(status);
    end_.status = end_.exited ? WEXITSTATUS(status) : 0;
    end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  end_.passedBound = passedBound_;
  end_.messages = head_;
  if (cut_) end_.messages += "\n...\n";
  end_.messages += tail_;
  return end_;
}

void ChildProcess::Keep(const char* data, std::size_t size) {
  const std::size_t toHead = std::min(size, kHeadBytes - head_.size());
  head_.append(data, toHead);
  tail_.append(data + toHead, size - toHead);
  if (tail_.size() > kTailBytes) {
    tail_.erase(0, tail_.size() - kTailBytes);
    cut_ = true;
  }
}

void ChildProcess::Watch() {
  bool open = true;
  auto nextMeasure = std::chrono::steady_clock::now();
  char buffer[4096];
  while (true) {
    if (open) {
      pollfd wait{messages_.get(), POLLIN, 0};
      const int timeout = static_cast<int>(kWatchInterval.count());
      if (::poll(&wait, 1, timeout) > 0) {
        const ssize_t got = ::read(messages_.get(), buffer, sizeof buffer);
        if (got > 0) {
          Keep(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          open = false;  // the child closed its standard error; the watch goes on
        }
      }
    } else {
      // Its standard error closes as it ends, a moment before it can be waited for: the
      // watch looks again soon, so that the end is seen at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!bounds_.folder.empty() && passedBound_ == FolderBound::kKept &&
        std::chrono::steady_clock::now() >= nextMeasure) {
      std::uint64_t bytes = 0;
      std::uint64_t entries = 0;
      MeasureFolder(bounds_.folder, &bytes, &entries);
      if (bounds_.folderBytes != 0 && bytes > bounds_.folderBytes) {
        passedBound_ = FolderBound::kBytes;
      } else if (bounds_.folderEntries != 0 && entries > bounds_.folderEntries) {
        passedBound_ = FolderBound::kEntries;
      }
      if (passedBound_ != FolderBound::kKept) ::kill(pid_, SIGKILL);
      nextMeasure = std::chrono::steady_clock::now() + kWatchInterval;
    }
    // Whether the child has ended, leaving it to be reaped by Wait.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid_) {
      break;
    }
  }
  // What it wrote last: nothing writes into the pipe any more, unless the child left the pipe
  // to a process of its own, which is not waited for.
  if (open && ::fcntl(messages_.get(), F_SETFL, O_NONBLOCK) == 0) {
    ssize_t got;
    while ((got = ::read(messages_.get(), buffer, sizeof buffer)) > 0) {
      Keep(buffer, static_cast<std::size_t>(got));
    }
  }
}

void BoundAddressSpaceFromNow(std::uint64_t bytes) {
  const std::uint64_t held = AddressSpaceInUse();
  if (held != 0) Bound(RLIMIT_AS, held + bytes);
}

void BoundProcessorTimeFromNow(rlim_t seconds) {
  rusage used{};
  rlimit limit{};
  if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  // Whole seconds used, rounded up: the bound counts in seconds.
  const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
  limit.rlim_cur = spent + seconds;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  }
  ::setrlimit(RLIMIT_CPU, &limit);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      std::error_code ignored;
      return std::filesystem::absolute(candidate, ignored).string();
    }
  }
  return "";
}

std::string ByteSize(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace faxpage::io
