#include "pdf_serve.h"

#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "child_process.h"
#include "pdf_ccitt_pages.h"
#include "pdf_channel.h"

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72;
constexpr rlim_t kCpuSecondsPerStep = 60;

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
  if (!SendReply(channel, PdfReplyKind::kPage, image.width(), image.height(), "")) return false;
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

// Sends a page's stored image: its size, how it is coded and placed, then its data.
bool SendStored(int channel, const StoredCcittImage& image) {
  PdfStoredImage stored{};
  stored.group4 = image.group4 ? 1 : 0;
  stored.blackIsBlack = image.blackIsBlack ? 1 : 0;
  stored.pointsAcross = image.pointsAcross;
  stored.pointsDown = image.pointsDown;
  stored.dataBytes = static_cast<std::uint32_t>(image.data.size());
  return SendReply(channel, PdfReplyKind::kStored, image.width, image.height, "") &&
         SendAll(channel, &stored, sizeof stored) &&
         SendAll(channel, image.data.data(), image.data.size());
}

// The work of the step under way, for a reply that says an allocation failed in it.
const char* work = "reading the PDF document";

}  // namespace

int ServePdf(int channel, const std::string& path, const RenderOptions& render) {
  BoundAddressSpaceFromNow(kPdfHelperMemoryBytes);
  poppler::set_debug_error_function(OnPopplerMessage, nullptr);
  AllocationFailures failures;
  try {
    BoundProcessorTimeFromNow(kCpuSecondsPerStep);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (failures.Seen()) {
      SendReply(channel, PdfReplyKind::kNoMemory, 0, 0, work);
      return 0;
    }
    if (!document) {
      SendReply(channel, PdfReplyKind::kFailed, 0, 0,
                lastPopplerError.empty() ? "not a readable PDF document"
                                         : "not a readable PDF document: " + lastPopplerError);
      return 0;
    }
    if (document->is_locked()) {
      SendReply(channel, PdfReplyKind::kFailed, 0, 0,
                "the PDF document is encrypted and needs a password");
      return 0;
    }
    // Null when qpdf cannot read what poppler could: every page is rendered then.
    const std::unique_ptr<PdfCcittPages> stored = PdfCcittPages::Open(path, document->pages());
    if (!SendReply(channel, PdfReplyKind::kDocument, document->pages(), 0, "")) return 0;
    PdfRequest request{};
    while (ReceiveAll(channel, &request, sizeof request)) {
      BoundProcessorTimeFromNow(kCpuSecondsPerStep);
      if (request.ask == PdfAsk::kStoredOrRendered && stored) {
        work = "reading the page";
        const std::optional<StoredCcittImage> image = stored->Find(request.page);
        if (image && image->data.size() <= kPdfHelperMemoryBytes) {
          if (!SendStored(channel, *image)) return 0;
          continue;
        }
      }
      work = "rendering the page";
      poppler::image image;
      std::string error;
      const bool rendered = RenderPage(*document, request.page, render, &image, &error);
      if (failures.Seen()) {
        SendReply(channel, PdfReplyKind::kNoMemory, 0, 0, work);
        return 0;
      }
      if (!rendered) {
        SendReply(channel, PdfReplyKind::kFailed, 0, 0, error);
        return 0;
      }
      if (!SendPage(channel, image)) return 0;
    }
  } catch (const std::bad_alloc&) {
    SendReply(channel, PdfReplyKind::kNoMemory, 0, 0, work);
  }
  return 0;
}

}  // namespace faxpage::io
