// faxpage text FILE [PAGES] [-o OUT] [--json] [-j N] [--lang L] [--auto-rotate]: the text of
// the pages, recognised on every core (one engine per thread), written in page order as the
// pages are read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "faxpage-io/ocr.h"
#include "faxpage-io/page_images.h"
#include "faxpage-io/task_pool.h"
#include "jobs_option.h"
#include "json_text.h"
#include "page_list.h"
#include "progress_bar.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Pages read ahead of the one being written, per thread: enough to keep every thread busy,
// few enough that what waits (the text of a page) stays small.
constexpr std::size_t kPagesAheadPerThread = 2;

// A page's text, with what decoding it found.
struct ReadPage {
  io::PageText text;
  Damage damage;
};

// A page's words and the rest of what was read, as one JSON object.
std::string PageJson(const PageInfo& info, const io::PageText& page) {
  std::string json =
      "{\"number\": " + std::to_string(info.number) + ", \"width\": " + std::to_string(info.width) +
      ", \"height\": " + std::to_string(info.height) +
      ", \"xdpi\": " + std::to_string(info.xDpi()) + ", \"ydpi\": " + std::to_string(info.yDpi()) +
      ", \"read\": " + (page.read ? "true" : "false");
  if (!page.read) json += ", \"warning\": " + JsonString(page.warning);
  json += ", \"rotate\": " + std::to_string(page.rotate) + ", \"text\": " + JsonString(page.text) +
          ", \"words\": [";
  for (std::size_t i = 0; i < page.words.size(); ++i) {
    const io::OcrWord& word = page.words[i];
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%.1f", static_cast<double>(word.confidence));
    if (i > 0) json += ", ";
    json += "{\"text\": " + JsonString(word.text) + ", \"box\": [" + std::to_string(word.left) +
            ", " + std::to_string(word.top) + ", " + std::to_string(word.width) + ", " +
            std::to_string(word.height) + "], \"confidence\": " + confidence +
            ", \"line\": " + std::to_string(word.line) + "}";
  }
  return json + "]}";
}

// Where the text goes: standard output as it comes, or a named file written whole and put in
// place at the end.
class TextOutput {
 public:
  explicit TextOutput(const std::string& name) {
    if (IsStdStream(name)) return;
    file_.emplace(name);
    errno = 0;
    stream_ = std::fopen(file_->path().c_str(), "wb");
    if (stream_ == nullptr) Fail(errno);
  }
  ~TextOutput() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void Write(const std::string& text) {
    std::FILE* stream = stream_ != nullptr ? stream_ : stdout;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && stream_ != nullptr)
      Fail(errno);
  }
  // Puts a named output in place (standard output is flushed when the tool ends).
  void Commit() {
    if (!file_) return;
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0;
    const int cause = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!flushed || !closed) Fail(flushed ? errno : cause);
    file_->Commit(true);
  }

 private:
  [[noreturn]] void Fail(int cause) {
    throw FileError(file_->name(), std::strerror(cause != 0 ? cause : EIO));
  }

  std::optional<OutputFile> file_;
  std::FILE* stream_ = nullptr;
};

}  // namespace

int RunText(const Args& args) {
  if (args.positional.empty() || args.positional.size() > 2)
    throw UsageError("text takes FILE and optionally PAGES");
  const PageSelection selection =
      PageSelection::Parse(args.positional.size() == 2 ? args.positional[1] : "all");
  const int jobs = JobsOption(args);
  const bool json = args.Has("--json");
  io::OcrOptions options;
  if (const std::string* language = args.Value("--lang")) options.language = *language;
  options.autoRotate = args.Has("--auto-rotate");
  const std::string* out = args.Value("--output");

  const InputFile input(args.positional[0]);
  const FaxFile file = OpenFaxFile(input);
  std::string error;
  const auto pages = selection.Resolve(static_cast<int>(file.size()), &error);
  if (!pages) throw FileError(input.name(), error);

  std::unique_ptr<io::OcrEngines> engines;
  try {
    engines = std::make_unique<io::OcrEngines>(options);
  } catch (const io::OcrError& missing) {
    throw FileError(input.name(), missing.what());
  }
  TextOutput output(out != nullptr ? *out : std::string(kStdStream));
  if (json) output.Write("{\"file\": " + JsonString(input.name()) + ", \"pages\": [");

  ProgressBar bar(static_cast<int>(pages->size()), !Quiet());
  io::TaskPool pool(jobs);
  pool.Ordered<ReadPage>(
      pages->size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&](std::size_t i) {
        const std::size_t index = static_cast<std::size_t>((*pages)[i] - 1);
        const DecodedPage decoded = DecodePage(file, input.name(), index);
        return ReadPage{engines->Read(io::ViewOf(decoded.image, file.page(index))), decoded.damage};
      },
      [&](std::size_t i, ReadPage page) {
        const std::size_t index = static_cast<std::size_t>((*pages)[i] - 1);
        bar.Clear();
        WarnIfDamaged(input.name(), index, page.damage);
        if (!page.text.read)
          ReportWarning(input.name(),
                        "page " + std::to_string(index + 1) + ": " + page.text.warning);
        if (json) {
          output.Write((i > 0 ? ",\n  " : "\n  ") + PageJson(file.page(index), page.text));
        } else {
          output.Write((i > 0 ? "\f" : "") + page.text.text);
        }
        bar.Show(static_cast<int>(i + 1), "page " + std::to_string(index + 1));
      });
  bar.Clear();
  if (json) output.Write("\n]}\n");
  output.Commit();
  RequireSoundChain(file, input.name());
  return kExitOk;
}

}  // namespace faxpage
