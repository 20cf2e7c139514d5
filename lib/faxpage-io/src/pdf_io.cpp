#include "faxpage-io/pdf_io.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "faxpage-io/pdf_ccitt_pages.h"

namespace faxpage::io {
namespace {

constexpr double kPointsPerInch = 72;

// poppler reports through a process-wide function; its last message is kept here so that a
// failure can say why, and nothing reaches standard error behind the caller's back.
thread_local std::string lastPopplerError;

void OnPopplerMessage(const std::string& message, void*) {
  lastPopplerError = message;
}

class PdfReader : public ImageReader {
 public:
  PdfReader(std::unique_ptr<poppler::document> document, const RenderOptions& render,
            std::unique_ptr<PdfCcittPages> stored)
      : document_(std::move(document)),
        render_(render),
        pages_(document_->pages()),
        stored_(std::move(stored)) {}

  ReadStep Next(PageSink& sink, std::string* error) override {
    if (page_ >= pages_) return ReadStep::kEnd;
    ++page_;
    // A page that is a fax page already is read as its image; every other page is rendered.
    const StoredPageRead stored =
        stored_ ? stored_->Read(page_ - 1, sink, error) : StoredPageRead::kNotStored;
    if (stored == StoredPageRead::kDelivered) return ReadStep::kPage;
    if (stored == StoredPageRead::kRefused || !RenderPage(sink, error)) {
      *error = "page " + std::to_string(page_) + ": " + *error;
      page_ = pages_;
      return ReadStep::kFailed;
    }
    return ReadStep::kPage;
  }

 private:
  bool RenderPage(PageSink& sink, std::string* error) {
    lastPopplerError.clear();
    std::unique_ptr<poppler::page> page(document_->create_page(page_ - 1));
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
    const double xResolution = render_.resolution.x;
    const double yResolution = render_.resolution.y;
    double scale = std::min(1.0, render_.maxWidth / (inchesAcross * xResolution));
    scale = std::min(scale, (kMaxImageSide - 1) / (inchesDown * yResolution));

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image =
        renderer.render_page(page.get(), xResolution * scale, yResolution * scale);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0 ||
        image.width() > kMaxImageSide || image.height() > kMaxImageSide) {
      *error = lastPopplerError.empty() ? "the page cannot be rendered"
                                        : "the page cannot be rendered: " + lastPopplerError;
      return false;
    }
    PageLayout layout;
    layout.width = image.width();
    layout.height = image.height();
    layout.resolution = render_.resolution;
    if (!sink.Begin(layout, error)) return false;
    const auto* rows = reinterpret_cast<const std::uint8_t*>(image.const_data());
    for (int y = 0; y < layout.height; ++y) {
      sink.GreyRow(rows + static_cast<std::size_t>(y) * image.bytes_per_row());
    }
    return true;
  }

  std::unique_ptr<poppler::document> document_;
  RenderOptions render_;
  int pages_;
  int page_ = 0;
  std::unique_ptr<PdfCcittPages> stored_;  // null when qpdf cannot read the document
};

}  // namespace

bool LooksLikePdf(const std::uint8_t* head, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(head),
                              std::min<std::size_t>(size, 1024));
  return text.find("%PDF-") != std::string_view::npos;
}

std::unique_ptr<ImageReader> ReadPdf(const std::string& path, const RenderOptions& render,
                                     std::string* error) {
  poppler::set_debug_error_function(OnPopplerMessage, nullptr);
  lastPopplerError.clear();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  if (!document) {
    *error = lastPopplerError.empty() ? "not a readable PDF document"
                                      : "not a readable PDF document: " + lastPopplerError;
    return nullptr;
  }
  if (document->is_locked()) {
    *error = "the PDF document is encrypted and needs a password";
    return nullptr;
  }
  const int pages = document->pages();
  return std::make_unique<PdfReader>(std::move(document), render, PdfCcittPages::Open(path, pages));
}

}  // namespace faxpage::io
