#include "faxpage-io/postscript.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "faxpage-io/input_file.h"
#include "faxpage-io/netpbm.h"

extern char** environ;

namespace faxpage::io {
namespace {

constexpr rlim_t kCpuSeconds = 60;
constexpr std::uint64_t kMemoryBytes = std::uint64_t{1} << 30;
// The disk the files ghostscript writes in its temporary folder may take together (its band
// lists for a page too large to hold, and whatever the document writes there itself), and
// how many there may be: no document needs more, and a disk filled or a folder of millions of
// files would hurt every other program on the machine.
constexpr std::uint64_t kTemporaryBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kTemporaryEntries = 1000;

// A private folder under the caller's temporary folder, removed with everything in it: the
// only temporary folder ghostscript knows of, so that a document, which may open the files
// of ghostscript's temporary folder even in its SAFER mode, reaches no file of the caller's.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/faxpage-ps-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      std::error_code ignored;
      path_ = std::filesystem::absolute(pattern, ignored).string();
    }
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The environment ghostscript runs in: this process's, with every name of the temporary folder
// naming folder, and without GS_OPTIONS, whose options would come before the ones here and
// could open files to the document or drop its SAFER mode.
std::vector<std::string> GhostscriptEnvironment(const std::string& folder) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "TMPDIR" || name == "TEMP" || name == "TMP" || name == "GS_OPTIONS") continue;
    env.emplace_back(variable);
  }
  for (const char* name : {"TMPDIR=", "TEMP=", "TMP="}) env.push_back(name + folder);
  return env;
}

// What ghostscript said of a failure: its first "Error:" line, else the last line it wrote.
std::string Complaint(const std::string& messages) {
  std::istringstream in(messages);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (const std::size_t at = line.find("Error:"); at != std::string::npos) {
      return line.substr(at);
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  return last;
}

// Why ghostscript, which ended as end says, rendered no more pages.
std::string Failure(const ChildEnd& end) {
  if (end.passedBound == FolderBound::kBytes || (!end.exited && end.signal == SIGXFSZ)) {
    return "the PostScript document needs more than " + ByteSize(kTemporaryBytes) +
           " of temporary disk";
  }
  if (end.passedBound == FolderBound::kEntries) {
    return "the PostScript document makes more than " + std::to_string(kTemporaryEntries) +
           " temporary files";
  }
  if (end.OutOfTime()) return "ghostscript took more than a minute to render the PostScript";
  if (end.exited && (end.status == 126 || end.status == 127)) {
    return "ghostscript (gs) could not be started";
  }
  const std::string said = Complaint(end.messages);
  if (said.find("/VMerror") != std::string::npos) {
    return "the PostScript document needs more than " + ByteSize(kMemoryBytes) + " of memory";
  }
  if (!end.exited) {
    return std::string("ghostscript stopped rendering the PostScript: ") + ::strsignal(end.signal);
  }
  return said.empty() ? "ghostscript could not render the PostScript"
                      : "ghostscript could not render the PostScript: " + said;
}

// The pages ghostscript renders, read from its output as the netpbm stream they are while it
// runs. Declared in this order so that ghostscript is ended before its folder goes.
class PostScriptReader : public ImageReader {
 public:
  PostScriptReader(std::unique_ptr<TemporaryFolder> folder, std::unique_ptr<ChildProcess> gs,
                   std::unique_ptr<ImageReader> pages)
      : folder_(std::move(folder)), gs_(std::move(gs)), pages_(std::move(pages)) {}

  ReadStep Next(PageSink& sink, std::string* error) override {
    if (ended_) return ReadStep::kEnd;
    const ReadStep step = pages_->Next(sink, error);
    if (step == ReadStep::kPage) return step;
    ended_ = true;
    // Past the end, or past what is not a page: ghostscript's say is the one that counts,
    // unless it ended well or was ended here for writing what is not a page. A page cut short
    // is mostly ghostscript ending (at a bound); one that is not a page, ghostscript still
    // writing, which the closed pipe stops, or else Kill.
    if (step == ReadStep::kFailed) {
      pages_.reset();
      if (!gs_->EndsWithin(std::chrono::seconds(1))) gs_->Kill();
    }
    const ChildEnd& end = gs_->Wait();
    const bool endedHere =
        (end.killed && end.signal == SIGKILL && end.passedBound == FolderBound::kKept) ||
        (!end.exited && end.signal == SIGPIPE);
    if (!end.Succeeded() && !endedHere) {
      *error = Failure(end);
      return ReadStep::kFailed;
    }
    return step;
  }

  // The failure of ghostscript before its first page, "" when it renders one (or has ended
  // well without any).
  std::string FailureBeforeFirstPage(std::FILE* pages) {
    const int first = std::fgetc(pages);
    if (first != EOF) {
      std::ungetc(first, pages);
      return "";
    }
    ended_ = true;
    const ChildEnd& end = gs_->Wait();
    return end.Succeeded() ? "" : Failure(end);
  }

  bool ended() const { return ended_; }

 private:
  std::unique_ptr<TemporaryFolder> folder_;
  std::unique_ptr<ChildProcess> gs_;
  std::unique_ptr<ImageReader> pages_;
  bool ended_ = false;
};

}  // namespace

bool LooksLikePostScript(const std::uint8_t* head, std::size_t size) {
  if (size >= 4 && std::memcmp(head, "\xC5\xD0\xD3\xC6", 4) == 0) return true;
  if (size >= 1 && head[0] == 0x04) {
    ++head;
    --size;
  }
  return size >= 4 && std::memcmp(head, "%!PS", 4) == 0;
}

std::unique_ptr<ImageReader> ReadPostScript(const std::string& path, const RenderOptions& render,
                                            std::string* error) {
  const std::string gs = FindProgram("gs");
  if (gs.empty()) {
    *error = "PostScript is rendered by ghostscript (gs), which is not installed";
    return nullptr;
  }
  auto folder = std::make_unique<TemporaryFolder>();
  if (folder->path().empty()) {
    *error = std::string("no temporary folder for ghostscript: ") + std::strerror(errno);
    return nullptr;
  }
  std::error_code failed;
  const std::string document = std::filesystem::absolute(path, failed).string();
  if (failed) {
    *error = failed.message();
    return nullptr;
  }
  // Every page onto the pipe, one grey image after the other, and every message onto standard
  // error, so that nothing but pages comes through the pipe. ghostscript runs in its folder,
  // so the document's name is a full one; -f takes it as a name even when it starts with "-"
  // or "@".
  const std::vector<std::string> args = {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-sstdout=%stderr",
      "-sDEVICE=pgmraw",
      "-r" + std::to_string(render.resolution.x) + "x" + std::to_string(render.resolution.y),
      "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4",
      "-sOutputFile=-",
      "-f",
      document};
  ChildBounds bounds;
  bounds.cpuSeconds = kCpuSeconds;
  bounds.memoryBytes = kMemoryBytes;
  bounds.fileBytes = kTemporaryBytes;
  bounds.folder = folder->path();
  bounds.folderBytes = kTemporaryBytes;
  bounds.folderEntries = kTemporaryEntries;
  Descriptor pagesRead;
  Descriptor pagesWrite;
  if (!MakePipe(&pagesRead, &pagesWrite, error)) return nullptr;
  auto child = ChildProcess::StartProgram(gs, args, GhostscriptEnvironment(folder->path()),
                                          folder->path(), pagesWrite.get(), bounds, error);
  if (!child) return nullptr;
  pagesWrite = Descriptor();  // the pipe ends when ghostscript does
  FilePtr pages(::fdopen(pagesRead.get(), "rb"));
  if (!pages) {
    *error = std::string("the pipe from ghostscript cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  pagesRead.release();
  std::FILE* stream = pages.get();
  auto reader = std::make_unique<PostScriptReader>(std::move(folder), std::move(child),
                                                   ReadNetpbm(std::move(pages)));
  // A document that fails before its first page fails here, as one that cannot be opened.
  *error = reader->FailureBeforeFirstPage(stream);
  if (!error->empty()) return nullptr;
  if (reader->ended()) {
    *error = "the PostScript has no pages";
    return nullptr;
  }
  return reader;
}

}  // namespace faxpage::io
