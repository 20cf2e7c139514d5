/*
 * Runs the PDF helper as a child process and turns its replies into pages for a sink. Start
 * launches it on one end of a socket pair and takes the page count from its first reply. Read then
 * asks for one page at a time and passes on either a decoded stored image or rendered grey rows.
 * Requests and replies share one byte stream, so a reply has to be read to its last byte before
 * the next request. Once a read fails, stopped_ stays set and Read refuses further pages.
 */
#include "pdf_render.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "beside_library.h"
#include "faxpage-io/fax_page.h"
#include "faxpage/codec.h"

// POSIX leaves this declaration to the program. It has to stay at global scope: inside the
// namespace it would name another variable.
extern char** environ;

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72;
constexpr const char* kRendererName = "faxpage-render-pdf";

// True when text says "out of memory", in any case.
bool MentionsOutOfMemory(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 are where
  // char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("out of memory") != std::string::npos;
}

}  // namespace

std::unique_ptr<PdfRenderer> PdfRenderer::Start(const std::string& path,
                                                const RenderOptions& render, std::string* error) {
  int ends[2];
  // Close-on-exec keeps other programs this process starts from inheriting an end, which would
  // hold the channel open after the helper is gone.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *error = std::string("no channel to the PDF renderer: ") + std::strerror(errno);
    return nullptr;
  }
  Descriptor ours(ends[0]);
  Descriptor theirs(ends[1]);
  const std::string helper = BesideLibrary(kRendererName);
  if (helper.empty() || ::access(helper.c_str(), X_OK) != 0) {
    *error = std::string("PDF is rendered by ") + kRendererName +
             ", which is not installed beside the faxpage-io library";
    return nullptr;
  }
  // With the error_code overload a failure to find the current directory comes back in failed
  // instead of being thrown.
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
  const std::vector<std::string> args = {kRendererName,
                                         std::to_string(kPdfHelperVersion),
                                         std::to_string(render.resolution.x),
                                         std::to_string(render.resolution.y),
                                         std::to_string(render.maxWidth),
                                         document};
  auto child =
      ChildProcess::StartProgram(helper, args, env, ".", theirs.get(), ChildBounds{}, error);
  if (!child) return nullptr;
  theirs = Descriptor();  // the channel ends when the child does
  // Built before the first reply because Receive and Unsound are members; if that reply is bad,
  // returning null also destroys the renderer.
  std::unique_ptr<PdfRenderer> renderer(new PdfRenderer(std::move(ours), std::move(child), render));
  PdfReply reply{};
  if (!renderer->Receive("reading the PDF document", &reply, error)) return nullptr;
  if (reply.kind != PdfReplyKind::kDocument || reply.first < 0) {
    *error = renderer->Unsound("reading the PDF document");
    return nullptr;
  }
  renderer->pages_ = reply.first;
  return renderer;
}

bool PdfRenderer::Read(int index, PageSink& sink, std::string* error) {
  const char* work = "rendering the page";
  if (stopped_) {
    *error = "the PDF renderer has stopped";
    return false;
  }
  PdfReply reply{};
  // Ask and Receive each set error themselves. A page takes at most two exchanges: a stored image
  // that is not delivered is followed by a request for kRendered, which has to bring kPage.
  if (!Ask(index, PdfAsk::kStoredOrRendered, error) || !Receive(work, &reply, error)) return false;
  if (reply.kind == PdfReplyKind::kStored) {
    bool delivered = false;
    if (!ReceiveStored(reply, sink, &delivered, error)) return false;
    if (delivered) return true;
    // Its data do not decode cleanly: drawn as a PDF reader draws them.
    if (!Ask(index, PdfAsk::kRendered, error) || !Receive(work, &reply, error)) return false;
  }
  // Also catches a second kStored, sent in answer to a request for kRendered.
  if (reply.kind != PdfReplyKind::kPage) {
    *error = Unsound(work);
    return false;
  }
  return ReceiveRows(reply, sink, error);
}

bool PdfRenderer::Ask(int index, PdfAsk ask, std::string* error) {
  const PdfRequest request{index, ask};
  if (SendAll(channel_.get(), &request, sizeof request)) return true;
  *error = Stopped("rendering the page");
  return false;
}

bool PdfRenderer::ReceiveRows(const PdfReply& reply, PageSink& sink, std::string* error) {
  const char* work = "rendering the page";
  PageLayout layout;
  layout.width = reply.first;
  layout.height = reply.second;
  // Checked before the sizes are used: a zero width would divide by zero in the batch computation
  // below.
  if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxImageSide ||
      layout.height > kMaxImageSide) {
    *error = Unsound(work);
    return false;
  }
  layout.resolution = render_.resolution;
  if (!sink.Begin(layout, error)) {
    // The page's rows are still unread in the channel, so a later reply could not be told from
    // them.
    stopped_ = true;
    return false;
  }
  // Rows in batches of about 256 KiB.
  const auto width = static_cast<std::size_t>(layout.width);
  // At width 1728 this is 262144 / 1728 = 151 rows; the minimum of 1 keeps the loop advancing
  // however wide the page is.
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

bool PdfRenderer::ReceiveStored(const PdfReply& reply, PageSink& sink, bool* delivered,
                                std::string* error) {
  const char* work = "reading the page";
  *delivered = false;
  PdfStoredImage stored{};
  if (!ReceiveAll(channel_.get(), &stored, sizeof stored)) {
    *error = Stopped(work);
    return false;
  }
  const int width = reply.first;
  const int height = reply.second;
  // The negated comparisons reject NaN as well as zero and negative lengths, and dataBytes is
  // bounded before it sizes a buffer.
  if (width <= 0 || height <= 0 || width > kMaxFaxWidth || height > kMaxFaxHeight ||
      !(stored.pointsAcross > 0) || !(stored.pointsDown > 0) ||
      stored.dataBytes > kPdfHelperMemoryBytes) {
    *error = Unsound(work);
    return false;
  }
  std::vector<std::uint8_t> data(stored.dataBytes);
  if (!ReceiveAll(channel_.get(), data.data(), data.size())) {
    *error = Stopped(work);
    return false;
  }
  // The image's pixels per inch, from its size on the page: a fax page's, or it is rendered.
  const Resolution resolution{
      static_cast<int>(std::lround(width * kPointsPerInch / stored.pointsAcross)),
      static_cast<int>(std::lround(height * kPointsPerInch / stored.pointsDown))};
  // For example, 1728 pixels across 609.88 points give 1728 x 72 / 609.88, rounded to 204.
  // Returning here leaves the channel ready for the next request, since the image's data have been
  // read in full.
  if (!IsFaxResolution(resolution)) return true;
  const faxpage::Coding coding =
      stored.group4 != 0 ? faxpage::Coding::kGroup4 : faxpage::Coding::kGroup3;
  faxpage::DecodedPage decoded =
      faxpage::DecodeData(coding, data.data(), data.size(), width, height, resolution.y > 150);
  // The sink has not been begun yet, so Read can still have the same page rendered into it.
  if (decoded.damage.damaged) return true;

  PageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.resolution = resolution;
  layout.bilevel = true;
  if (!sink.Begin(layout, error)) {
    stopped_ = true;
    return false;
  }
  faxpage::Bitmap& rows = decoded.image;
  for (int y = 0; y < rows.height; ++y) {
    std::uint8_t* row = rows.row(y);
    // With the flag clear the decoded bits have the opposite sense, so they are flipped in place;
    // decoded belongs to this call and is not needed afterwards.
    if (stored.blackIsBlack == 0) {
      for (std::size_t i = 0; i < rows.stride; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    }
    sink.BitRow(row);
  }
  *delivered = true;
  return true;
}

bool PdfRenderer::Receive(const char* work, PdfReply* reply, std::string* error) {
  std::string message;
  // The length is checked before message is resized, so a garbled reply cannot ask for a huge
  // buffer. A reply or message cut short is replaced by an empty PdfReply.
  if (ReceiveAll(channel_.get(), reply, sizeof *reply) && reply->messageBytes <= kPdfMessageBytes) {
    message.resize(reply->messageBytes);
    if (!ReceiveAll(channel_.get(), message.data(), message.size())) *reply = PdfReply{};
  } else {
    *reply = PdfReply{};
  }
  // Set first and cleared only for the three kinds that carry on, so every other way out leaves
  // the renderer stopped.
  stopped_ = true;
  switch (reply->kind) {
    case PdfReplyKind::kDocument:
    case PdfReplyKind::kPage:
    case PdfReplyKind::kStored:
      stopped_ = false;
      return true;
    case PdfReplyKind::kFailed:
      *error = message;
      return false;
    case PdfReplyKind::kNoMemory:
      // The child says in what work, when it could.
      *error = (message.empty() ? std::string(work) : message) + " needs more than " +
               ByteSize(kPdfHelperMemoryBytes) + " of memory";
      return false;
  }
  // No reply, or not one the child sends: it has ended, or what runs there is not sound.
  child_->Kill();
  *error = Stopped(work);
  return false;
}

std::string PdfRenderer::Unsound(const char* work) {
  // Killed before the wait, because a child that is still running may be waiting for a request and
  // would not end by itself.
  child_->Kill();
  stopped_ = true;
  child_->Wait();
  return std::string("the PDF renderer sent what it does not send while ") + work;
}

// Waits without killing, so it is called only once the channel has broken off or the child has
// been killed.
std::string PdfRenderer::Stopped(const char* work) {
  stopped_ = true;
  const ChildEnd& end = child_->Wait();
  const std::string doing(work);
  // The specific causes are tried before the general ones, so a time or memory limit is not
  // reported as a bare signal or exit status.
  if (end.OutOfTime()) return doing + " took more than a minute of processor time";
  // poppler ends the process when an allocation fails, saying "Out of memory" first (and an
  // allocator that checks its calls says as much in its own words).
  if (MentionsOutOfMemory(end.messages)) {
    return doing + " needs more than " + ByteSize(kPdfHelperMemoryBytes) + " of memory";
  }
  // A child ended by a signal has no exit status to report; a segmentation fault, for instance,
  // gives "poppler stopped rendering the page: Segmentation fault".
  if (!end.exited) return "poppler stopped " + doing + ": " + ::strsignal(end.signal);
  return "poppler stopped " + doing + " (exit status " + std::to_string(end.status) + ")";
}

}  // namespace faxpage::io
