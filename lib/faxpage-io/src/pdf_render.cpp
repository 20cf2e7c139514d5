#include "pdf_render.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

extern char** environ;

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72;
constexpr std::uint64_t kMemoryBytes = std::uint64_t{1} << 30;
constexpr rlim_t kCpuSecondsPerStep = 60;
constexpr const char* kRendererName = "faxpage-render-pdf";

// What the child sends: a fixed header, then messageBytes of message, then for a page its
// rows, width bytes each.
enum class ReplyKind : std::int32_t {
  kDocument = 1,  // the document is loaded: first holds its page count
  kPage = 2,      // a page follows: first x second pixels
  kFailed = 3,    // the message says why
  kNoMemory = 4,  // an allocation past the memory bound failed
};

struct Reply {
  ReplyKind kind;
  std::int32_t first;
  std::int32_t second;
  std::uint32_t messageBytes;
};

// Sends size bytes; false when the other end is gone. Never raises SIGPIPE.
bool SendAll(int channel, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(channel, bytes, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Receives exactly size bytes; false when the other end is gone first.
bool ReceiveAll(int channel, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::recv(channel, bytes, size, MSG_WAITALL);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The longest message a reply carries.
constexpr std::size_t kMessageBytes = 4096;

bool SendReply(int channel, ReplyKind kind, int first, int second, const std::string& message) {
  const std::size_t size = std::min(message.size(), kMessageBytes);
  const Reply reply{kind, first, second, static_cast<std::uint32_t>(size)};
  return SendAll(channel, &reply, sizeof reply) && SendAll(channel, message.data(), size);
}

// True when text says "out of memory", in any case.
bool MentionsOutOfMemory(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("out of memory") != std::string::npos;
}

// The child's side.

// poppler reports through a process-wide function; its last message is kept so that a failure
// can say why, and nothing reaches standard error.
std::string lastPopplerError;

void OnPopplerMessage(const std::string& message, void*) {
  lastPopplerError = message;
}

// poppler says "Out of memory" on standard error when an allocation fails, and where it can it
// goes on without what it could not allocate: a page would come out with parts missing. Its
// standard error is a pipe read back here after each step, and what it said passed on.
class AllocationFailures {
 public:
  AllocationFailures() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    said_ = Descriptor(ends[0]);
    Descriptor writeEnd(ends[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20);
    passOn_ = Descriptor(::dup(STDERR_FILENO));
    // A full pipe loses messages rather than stopping poppler: the first ones are the ones read.
    if (passOn_.get() < 0 || ::dup2(writeEnd.get(), STDERR_FILENO) < 0) said_ = Descriptor();
  }
  // True when poppler said, since the last call, that an allocation failed.
  bool Seen() {
    if (said_.get() < 0) return false;
    bool seen = false;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(said_.get(), buffer, sizeof buffer)) > 0) {
      if (::write(passOn_.get(), buffer, static_cast<std::size_t>(got)) < 0) {
        // what poppler said is lost; what it means is not
      }
      carried_.append(buffer, static_cast<std::size_t>(got));
      seen = seen || carried_.find("Out of memory") != std::string::npos;
      if (carried_.size() > 16) carried_.erase(0, carried_.size() - 16);
    }
    return seen;
  }

 private:
  Descriptor said_;
  Descriptor passOn_;
  std::string carried_;  // the end of what was read, for a message split between reads
};

// Renders page index of document at render into image; false with the reason in error.
bool RenderPage(poppler::document& document, int index, const RenderOptions& render,
                poppler::image* image, std::string* error) {
  lastPopplerError.clear();
  std::unique_ptr<poppler::page> page(document.create_page(index));
  if (!page) {
    *error = "the page cannot be read";
    return false;
  }
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  double inchesAcross = box.width() / kPointsPerInch;
  double inchesDown = box.height() / kPointsPerInch;
  const poppler::page::orientation_enum orientation = page->orientation();
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
    std::swap(inchesAcross, inchesDown);
  }
  if (!(inchesAcross > 0 && inchesDown > 0)) {
    *error = "the page has no size";
    return false;
  }
  // Narrower than a fax page's line, and no taller than a page can be.
  const double xResolution = render.resolution.x;
  const double yResolution = render.resolution.y;
  double scale = std::min(1.0, render.maxWidth / (inchesAcross * xResolution));
  scale = std::min(scale, (kMaxImageSide - 1) / (inchesDown * yResolution));

  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  *image = renderer.render_page(page.get(), xResolution * scale, yResolution * scale);
  if (!image->is_valid() || image->width() <= 0 || image->height() <= 0 ||
      image->width() > kMaxImageSide || image->height() > kMaxImageSide) {
    *error = lastPopplerError.empty() ? "the page cannot be rendered"
                                      : "the page cannot be rendered: " + lastPopplerError;
    return false;
  }
  return true;
}

// Sends the rendered page: its size, then its rows without the padding poppler puts after them.
bool SendPage(int channel, const poppler::image& image) {
  if (!SendReply(channel, ReplyKind::kPage, image.width(), image.height(), "")) return false;
  const auto* rows = reinterpret_cast<const std::uint8_t*>(image.const_data());
  const auto width = static_cast<std::size_t>(image.width());
  const auto stride = static_cast<std::size_t>(image.bytes_per_row());
  const auto height = static_cast<std::size_t>(image.height());
  if (stride == width) return SendAll(channel, rows, width * height);
  for (std::size_t y = 0; y < height; ++y) {
    if (!SendAll(channel, rows + y * stride, width)) return false;
  }
  return true;
}

// Where the helper program is: in the folder faxpage-io beside the file this code is in (the
// faxpage-io library, or a program linked with its objects), "" when it is not there.
std::string RendererPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RendererPath), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, failed);
  if (failed) return "";
  const std::filesystem::path helper = self.parent_path() / "faxpage-io" / kRendererName;
  return ::access(helper.c_str(), X_OK) == 0 ? helper.string() : "";
}

}  // namespace

int ServePdf(int channel, const std::string& path, const RenderOptions& render) {
  BoundAddressSpaceFromNow(kMemoryBytes);
  poppler::set_debug_error_function(OnPopplerMessage, nullptr);
  AllocationFailures failures;
  try {
    BoundProcessorTimeFromNow(kCpuSecondsPerStep);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (failures.Seen()) {
      SendReply(channel, ReplyKind::kNoMemory, 0, 0, "");
      return 0;
    }
    if (!document) {
      SendReply(channel, ReplyKind::kFailed, 0, 0,
                lastPopplerError.empty() ? "not a readable PDF document"
                                         : "not a readable PDF document: " + lastPopplerError);
      return 0;
    }
    if (document->is_locked()) {
      SendReply(channel, ReplyKind::kFailed, 0, 0,
                "the PDF document is encrypted and needs a password");
      return 0;
    }
    if (!SendReply(channel, ReplyKind::kDocument, document->pages(), 0, "")) return 0;
    std::int32_t index = 0;
    while (ReceiveAll(channel, &index, sizeof index)) {
      BoundProcessorTimeFromNow(kCpuSecondsPerStep);
      poppler::image image;
      std::string error;
      const bool rendered = RenderPage(*document, index, render, &image, &error);
      if (failures.Seen()) {
        SendReply(channel, ReplyKind::kNoMemory, 0, 0, "");
        return 0;
      }
      if (!rendered) {
        SendReply(channel, ReplyKind::kFailed, 0, 0, error);
        return 0;
      }
      if (!SendPage(channel, image)) return 0;
    }
  } catch (const std::bad_alloc&) {
    SendReply(channel, ReplyKind::kNoMemory, 0, 0, "");
  }
  return 0;
}

std::unique_ptr<PdfRenderer> PdfRenderer::Start(const std::string& path,
                                                const RenderOptions& render, std::string* error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *error = std::string("no channel to the PDF renderer: ") + std::strerror(errno);
    return nullptr;
  }
  Descriptor ours(ends[0]);
  Descriptor theirs(ends[1]);
  const std::string helper = RendererPath();
  if (helper.empty()) {
    *error = std::string("PDF is rendered by ") + kRendererName +
             ", which is not installed beside the faxpage-io library";
    return nullptr;
  }
  std::error_code failed;
  const std::string document = std::filesystem::absolute(path, failed).string();
  if (failed) {
    *error = failed.message();
    return nullptr;
  }
  // The helper bounds its own address space, beyond what it starts with, and each step's
  // processor time; it runs where this process does, with its environment.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  const std::vector<std::string> args = {kRendererName, std::to_string(render.resolution.x),
                                         std::to_string(render.resolution.y),
                                         std::to_string(render.maxWidth), document};
  auto child =
      ChildProcess::StartProgram(helper, args, env, ".", theirs.get(), ChildBounds{}, error);
  if (!child) return nullptr;
  theirs = Descriptor();  // the channel ends when the child does
  std::unique_ptr<PdfRenderer> renderer(new PdfRenderer(std::move(ours), std::move(child), render));
  int pages = 0;
  int unused = 0;
  if (!renderer->Receive("reading the PDF document", &pages, &unused, error)) return nullptr;
  renderer->pages_ = pages;
  return renderer;
}

bool PdfRenderer::Render(int index, PageSink& sink, std::string* error) {
  const char* work = "rendering the page";
  if (stopped_) {
    *error = "the PDF renderer has stopped";
    return false;
  }
  const std::int32_t asked = index;
  PageLayout layout;
  if (!SendAll(channel_.get(), &asked, sizeof asked)) {
    *error = Stopped(work);
    return false;
  }
  if (!Receive(work, &layout.width, &layout.height, error)) return false;
  if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxImageSide ||
      layout.height > kMaxImageSide) {
    stopped_ = true;
    *error = "the PDF renderer sent a page of no size";
    return false;
  }
  layout.resolution = render_.resolution;
  if (!sink.Begin(layout, error)) {
    stopped_ = true;
    return false;
  }
  // Rows in batches of about 256 KiB.
  const auto width = static_cast<std::size_t>(layout.width);
  const int batch = static_cast<int>(std::max<std::size_t>(1, (256 * 1024) / width));
  std::vector<std::uint8_t> rows(width * static_cast<std::size_t>(batch));
  for (int y = 0; y < layout.height; y += batch) {
    const int count = std::min(batch, layout.height - y);
    if (!ReceiveAll(channel_.get(), rows.data(), width * static_cast<std::size_t>(count))) {
      *error = Stopped(work);
      return false;
    }
    for (int row = 0; row < count; ++row) sink.GreyRow(rows.data() + width * row);
  }
  return true;
}

bool PdfRenderer::Receive(const char* work, int* first, int* second, std::string* error) {
  Reply reply{};
  std::string message;
  if (ReceiveAll(channel_.get(), &reply, sizeof reply) && reply.messageBytes <= kMessageBytes) {
    message.resize(reply.messageBytes);
    if (!ReceiveAll(channel_.get(), message.data(), message.size())) reply = Reply{};
  } else {
    reply = Reply{};
  }
  stopped_ = true;
  switch (reply.kind) {
    case ReplyKind::kDocument:
    case ReplyKind::kPage:
      stopped_ = false;
      *first = reply.first;
      *second = reply.second;
      return true;
    case ReplyKind::kFailed:
      *error = message;
      return false;
    case ReplyKind::kNoMemory:
      *error = std::string(work) + " needs more than " + ByteSize(kMemoryBytes) + " of memory";
      return false;
  }
  // No reply, or not one the child sends: it has ended, or what runs there is not sound.
  child_->Kill();
  *error = Stopped(work);
  return false;
}

std::string PdfRenderer::Stopped(const char* work) {
  stopped_ = true;
  const ChildEnd& end = child_->Wait();
  const std::string doing(work);
  if (end.OutOfTime()) return doing + " took more than a minute of processor time";
  // poppler ends the process when an allocation fails, saying "Out of memory" first (and an
  // allocator that checks its calls says as much in its own words).
  if (MentionsOutOfMemory(end.messages)) {
    return doing + " needs more than " + ByteSize(kMemoryBytes) + " of memory";
  }
  if (!end.exited) return "poppler stopped " + doing + ": " + ::strsignal(end.signal);
  return "poppler stopped " + doing + " (exit status " + std::to_string(end.status) + ")";
}

}  // namespace faxpage::io
