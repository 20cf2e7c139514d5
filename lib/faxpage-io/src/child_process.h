// Child processes (programs started with fork and exec) that do the work a document from outside
// asks for (a PostScript program run by ghostscript, a PDF's drawing done by poppler). Such a
// document can loop, allocate without end or fill the disk, so its child runs under bounds:
// processor time, address space, the size of one file and, for a folder it writes in, the disk all
// its files take. What the child writes on its standard error is kept (its start and its end,
// however much it writes) to tell why it failed, and a child still running when its object goes is
// killed and reaped.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "faxpage/descriptor.h"

namespace faxpage::io {

// A pipe's two ends, both closed on exec; false with the system's reason in error.
bool MakePipe(Descriptor* readEnd, Descriptor* writeEnd, std::string* error);

// The bounds a child runs under; a bound of 0 is no bound.
struct ChildBounds {
  rlim_t cpuSeconds = 0;            // processor time of the whole child
  std::uint64_t memoryBytes = 0;    // address space, the program's whole
  std::uint64_t fileBytes = 0;      // the largest file the child may write
  std::string folder;               // a folder the child writes in, watched, or ""
  std::uint64_t folderBytes = 0;    // the disk the folder's files may take together
  std::uint64_t folderEntries = 0;  // the files and folders it may hold
};

// The bound of a watched folder a child passed.
enum class FolderBound {
  kKept,     // none
  kBytes,    // its files took more disk than folderBytes
  kEntries,  // it held more than folderEntries
};

// How a child ended.
struct ChildEnd {
  bool exited = false;                           // it returned or exited, with status
  int status = 0;                                // its exit status
  int signal = 0;                                // the signal that ended it, when it did not exit
  FolderBound passedBound = FolderBound::kKept;  // the bound it was killed for passing
  bool killed = false;                           // Kill was called before it was reaped
  std::string messages;  // its standard error: the start, and the end when it wrote more
  bool Succeeded() const { return exited && status == 0 && passedBound == FolderBound::kKept; }
  // True when it was ended for its processor time: by the bound's SIGXCPU, or by a SIGKILL
  // that neither Kill nor the folder's watch sent (the hard bound's).
  bool OutOfTime() const {
    return !exited && (signal == SIGXCPU ||
                       (signal == SIGKILL && !killed && passedBound == FolderBound::kKept));
  }
};

class ChildProcess {
 public:
  // Runs the program at path (a full path) with argv (argv[0] first) and the whole environment
  // env, in folder cwd, with standard input from /dev/null and standard output to output;
  // nothing else of this process is open in it. Null with the reason in error when it cannot
  // be started.
  static std::unique_ptr<ChildProcess> StartProgram(const std::string& path,
                                                    const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& env,
                                                    const std::string& cwd, int output,
                                                    const ChildBounds& bounds, std::string* error);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True when the child has ended, or ends within time (it is not reaped: Wait says how).
  bool EndsWithin(std::chrono::milliseconds time);
  // Ends the child at once, if it still runs. Call from the thread that calls Wait.
  void Kill();
  // Waits for the child to end and says how; later calls give the same.
  const ChildEnd& Wait();

 private:
  ChildProcess(pid_t pid, Descriptor messages, const ChildBounds& bounds);
  // The object for the child pid, its watch started; null with the reason in error (the child
  // then killed and reaped) when no thread can be had for the watch.
  static std::unique_ptr<ChildProcess> Adopt(pid_t pid, Descriptor messages,
                                             const ChildBounds& bounds, std::string* error);
  // Keeps size bytes the child wrote on its standard error.
  void Keep(const char* data, std::size_t size);
  // The watch, on a thread of its own while the child runs: reads its standard error as it
  // comes (so that the child never waits for room in the pipe), and kills the child once its
  // folder holds more than its bounds allow. Ends when the child has ended.
  void Watch();

  pid_t pid_;
  Descriptor messages_;
  ChildBounds bounds_;
  bool reaped_ = false;
  std::atomic<FolderBound> passedBound_{FolderBound::kKept};
  std::string head_;  // the start of the child's standard error
  std::string tail_;  // the end of it, past head_
  bool cut_ = false;  // bytes between head_ and tail_ were dropped
  ChildEnd end_;
  std::thread watch_;
};

// Bounds the calling process's address space to bytes beyond what it holds now: for a
// program that bounds itself once started (a limit set from outside would have to count
// what the program's start takes, which a sanitizer's reservations make terabytes).
void BoundAddressSpaceFromNow(std::uint64_t bytes);

// Sets the calling process's processor-time bound to seconds beyond the time it has used,
// the soft bound (SIGXCPU) only: for a child that bounds each piece of its work in turn.
void BoundProcessorTimeFromNow(rlim_t seconds);

// The program name found on the PATH (as a full path), or "" when it is not there.
std::string FindProgram(const std::string& name);

// "1 GiB", "512 MiB": a bound in bytes as people read it.
std::string ByteSize(std::uint64_t bytes);

}  // namespace faxpage::io
