// libFuzzer target: the tool's image readers (the netpbm family, PNG, TIFF) on a file made of
// the input's bytes, each page built into a fax page as create does. What must hold whatever
// the file holds: every page is announced once and then gets exactly its height in rows of
// the kind announced (row by row, or all at once in the page's own storage); the page made is the
// size the page size rule gives for the layout; a failure says why; after its end or a failure a
// reader gives nothing more. Allocations stay within what the input can hold (libFuzzer's malloc
// limit catches the rest). PDF input goes to poppler, a renderer this target does not fuzz.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "faxpage-io/fax_page.h"
#include "faxpage-io/image_reader.h"
#include "faxpage-io/netpbm.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/tiff_io.h"
#include "scratch.h"

namespace {

using faxpage::io::PageLayout;

// Builds the fax page through FaxPageMaker and checks what the reader hands it.
class CheckingSink : public faxpage::io::PageSink {
 public:
  explicit CheckingSink(const faxpage::io::FaxPageOptions& options) : maker_(options) {}

  bool Begin(const PageLayout& layout, std::string* error) override {
    if (begun_) finding_ = "a page was announced twice";
    begun_ = true;
    layout_ = layout;
    return maker_.Begin(layout, error);
  }
  void BitRow(const std::uint8_t* row) override {
    if (!layout_.bilevel) finding_ = "a 1-bit row for a grey page";
    Row();
    if (finding_.empty()) maker_.BitRow(row);
  }
  void GreyRow(const std::uint8_t* row) override {
    if (layout_.bilevel) finding_ = "a grey row for a 1-bit page";
    Row();
    if (finding_.empty()) maker_.GreyRow(row);
  }
  std::uint8_t* RowStorage(std::size_t rowBytes) override {
    if (!begun_ || rows_ != 0 || storage_ != nullptr) finding_ = "row storage asked for late";
    if (!layout_.bilevel) finding_ = "row storage for a grey page";
    if (rowBytes != (static_cast<std::size_t>(layout_.width) + 7) / 8) {
      finding_ = "row storage for rows of the wrong size";
    }
    if (!finding_.empty()) return nullptr;
    storage_ = maker_.RowStorage(rowBytes);
    return storage_;
  }
  void RowsStored() override {
    if (storage_ == nullptr) finding_ = "rows stored with no storage";
    if (rows_ != 0) finding_ = "rows stored after rows";
    rows_ = layout_.height;
    if (finding_.empty()) maker_.RowsStored();
  }

  // What went wrong with a page the reader said it delivered, or nothing.
  std::string Finished(const faxpage::io::FaxPageOptions& options) {
    if (!finding_.empty()) return finding_;
    if (!begun_) return "a page was delivered without being announced";
    if (rows_ != layout_.height) {
      return "a page of " + std::to_string(layout_.height) + " rows got " + std::to_string(rows_);
    }
    const faxpage::io::FaxGeometry expected = faxpage::io::FaxGeometryOf(layout_, options);
    const faxpage::io::BitImage page = maker_.TakePage();
    if (page.width != expected.width || page.height != expected.height ||
        !(page.resolution == expected.resolution) ||
        page.rows.size() != static_cast<std::size_t>(page.stride) * page.height) {
      return "the page is not the size the rule gives";
    }
    return {};
  }

 private:
  void Row() {
    if (!begun_) finding_ = "a row before the page was announced";
    if (++rows_ > layout_.height) finding_ = "more rows than the page has";
  }

  faxpage::io::FaxPageMaker maker_;
  PageLayout layout_;
  bool begun_ = false;
  int rows_ = 0;
  std::uint8_t* storage_ = nullptr;  // the page's rows, when the reader stores them there
  std::string finding_;
};

std::string CheckReaders(const std::uint8_t* data, std::size_t size) {
  if (!faxpage::io::LooksLikeNetpbm(data, size) && !faxpage::io::LooksLikePng(data, size) &&
      !faxpage::io::LooksLikeTiff(data, size)) {
    return {};
  }
  const std::string path = faxfuzz::ScratchPath("image");
  if (!faxfuzz::WriteWhole(path, faxfuzz::Bytes(data, data + size))) return "scratch file";
  faxpage::io::FaxPageOptions dithered;
  dithered.binarize = faxpage::io::Binarize::kDiffuse;
  dithered.fine = false;
  for (const faxpage::io::FaxPageOptions& options : {faxpage::io::FaxPageOptions{}, dithered}) {
    std::string error;
    const auto reader = faxpage::io::OpenImage(path, {}, &error);
    if (!reader) {
      if (error.empty()) return "a file was refused without a reason";
      continue;
    }
    // More pages than a fuzz input of 16 KiB can hold in any format are a loop.
    for (int page = 0;; ++page) {
      if (page == 20000) return "the reader does not stop";
      CheckingSink sink(options);
      error.clear();
      const faxpage::io::ReadStep step = reader->Next(sink, &error);
      if (step == faxpage::io::ReadStep::kEnd) break;
      if (step == faxpage::io::ReadStep::kFailed) {
        if (error.empty()) return "a page failed without a reason";
        break;
      }
      if (std::string finding = sink.Finished(options); !finding.empty()) return finding;
    }
    // Once ended or failed, a reader gives nothing more.
    CheckingSink after(options);
    if (reader->Next(after, &error) != faxpage::io::ReadStep::kEnd) {
      return "a reader went on after its end";
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string finding = CheckReaders(data, size);
  if (!finding.empty()) {
    std::fprintf(stderr, "finding: %s\n", finding.c_str());
    std::abort();
  }
  return 0;
}
