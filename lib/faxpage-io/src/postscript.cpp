#include "faxpage-io/postscript.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "faxpage-io/input_file.h"
#include "faxpage-io/netpbm.h"

namespace faxpage::io {
namespace {

constexpr rlim_t kCpuSeconds = 60;

// A private folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/faxpage-ps-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool made() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What ghostscript said of a failure: its first "Error:" line, else the last line it wrote.
std::string Complaint(const std::string& path) {
  std::ifstream in(path);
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

// Runs gs with args, its output and messages going to messages; the exit status, -1 when it
// could not be started or ended by a signal (the processor time limit's among them).
int RunGhostscript(const std::vector<std::string>& args, const std::string& messages,
                   bool* timedOut) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  *timedOut = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pages ghostscript rendered, read as the netpbm stream they are; the folder goes with it.
class PostScriptReader : public ImageReader {
 public:
  PostScriptReader(std::unique_ptr<TemporaryFolder> folder, std::unique_ptr<ImageReader> pages)
      : folder_(std::move(folder)), pages_(std::move(pages)) {}
  ReadStep Next(PageSink& sink, std::string* error) override { return pages_->Next(sink, error); }

 private:
  std::unique_ptr<TemporaryFolder> folder_;
  std::unique_ptr<ImageReader> pages_;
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
  auto folder = std::make_unique<TemporaryFolder>();
  if (!folder->made()) {
    *error = std::string("no temporary folder for the rendered pages: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string pages = folder->File("pages.pgm");
  const std::string messages = folder->File("messages");
  // Every page into one file, one grey image after the other. -f takes the document's name
  // as a name even when it starts with "-" or "@".
  const std::vector<std::string> args = {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-sDEVICE=pgmraw",
      "-r" + std::to_string(render.resolution.x) + "x" + std::to_string(render.resolution.y),
      "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4",
      "-sOutputFile=" + pages,
      "-f",
      path};
  bool timedOut = false;
  const int status = RunGhostscript(args, messages, &timedOut);
  if (status == 127) {
    *error = "PostScript is rendered by ghostscript (gs), which is not installed";
    return nullptr;
  }
  if (status != 0) {
    const std::string said = Complaint(messages);
    *error = timedOut       ? "ghostscript took more than a minute to render the PostScript"
             : said.empty() ? "ghostscript could not render the PostScript"
                            : "ghostscript could not render the PostScript: " + said;
    return nullptr;
  }
  FilePtr file = OpenForReading(pages, error);
  if (!file) {
    *error = "the PostScript has no pages";
    return nullptr;
  }
  return std::make_unique<PostScriptReader>(std::move(folder), ReadNetpbm(std::move(file)));
}

}  // namespace faxpage::io
