/*
 * Recognises a PDF by its opening bytes and reads one through the ImageReader interface. ReadPdf
 * starts a PdfRenderer, and the reader built on it passes one page to the caller's sink for each
 * call of Next, until the pages run out or one fails.
 */
#include "faxpage-io/pdf_io.h"

#include <algorithm>
#include <string_view>

#include "pdf_render.h"

namespace faxpage::io {
namespace {

class PdfReader : public ImageReader {
 public:
  explicit PdfReader(std::unique_ptr<PdfRenderer> renderer)
      : renderer_(std::move(renderer)), pages_(renderer_->pages()) {}

  ReadStep Next(PageSink& sink, std::string* error) override {
    if (page_ >= pages_) return ReadStep::kEnd;
    ++page_;
    if (!renderer_->Read(page_ - 1, sink, error)) {
      *error = "page " + std::to_string(page_) + ": " + *error;
      // A failure is final: the next call finds page_ equal to pages_ and returns kEnd.
      page_ = pages_;
      return ReadStep::kFailed;
    }
    return ReadStep::kPage;
  }

 private:
  std::unique_ptr<PdfRenderer> renderer_;
  int pages_;
  int page_ = 0;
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
  return std::make_unique<PdfReader>(std::move(renderer));
}

}  // namespace faxpage::io
