#include "faxpage-io/pdf_io.h"

#include <algorithm>
#include <string_view>

#include "faxpage-io/pdf_ccitt_pages.h"
#include "pdf_render.h"

namespace faxpage::io {
namespace {

class PdfReader : public ImageReader {
 public:
  PdfReader(std::unique_ptr<PdfRenderer> renderer, std::unique_ptr<PdfCcittPages> stored)
      : renderer_(std::move(renderer)), pages_(renderer_->pages()), stored_(std::move(stored)) {}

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
    return renderer_->Render(page_ - 1, sink, error);
  }

  std::unique_ptr<PdfRenderer> renderer_;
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
  std::unique_ptr<PdfRenderer> renderer = PdfRenderer::Start(path, render, error);
  if (!renderer) return nullptr;
  const int pages = renderer->pages();
  return std::make_unique<PdfReader>(std::move(renderer), PdfCcittPages::Open(path, pages));
}

}  // namespace faxpage::io
