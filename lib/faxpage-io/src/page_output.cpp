#include "faxpage-io/page_output.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "faxpage-io/ccitt_page.h"
#include "faxpage-io/netpbm.h"
#include "faxpage-io/page_images.h"
#include "faxpage-io/pdf_writer.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/tiff_io.h"
#include "faxpage/findings.h"
#include "faxpage/stream_copy.h"

#ifndef FAXPAGE_VERSION
#define FAXPAGE_VERSION "unknown"
#endif

namespace faxpage::io {
namespace {

// Pages prepared ahead of the one being written, per thread: enough to keep every thread busy
// while the writer waits for a slow page, few enough that memory stays bounded.
constexpr std::size_t kPagesAheadPerThread = 4;

std::size_t Window(const TaskPool& pool) {
  return kPagesAheadPerThread * static_cast<std::size_t>(pool.threads());
}

// What happens to a damaged page: with strict the write ends here, before any output is
// complete; otherwise the caller hears of it and the page is written as far as it decodes.
void OnDamage(const PageTarget& target, const PageEvents& events, const PageInfo& page,
              const Damage& damage, const char* how) {
  if (target.strict) throw DamagedPageError(page, damage);
  if (events.damaged) events.damaged(page, damage, how);
}

// Page index of file read, validated and made ready to be carried into a PDF or TIFF as target
// asks: the one step each worker does per page.
CcittPage ValidatePage(const FaxFile& file, std::size_t index, const PageTarget& target) {
  return PrepareCcittPage(file, index, target.group4);
}

// A page made ready on a worker for the writer: its image (and text), and when its text was
// asked for and could not be read, why.
struct PreparedPage {
  PdfImage image;
  std::string textWarning;
};

// Page index of file prepared for a PDF or TIFF: with engines, its text read from its decoded
// pixels, which go as soon as they are read (the CCITT data are prepared apart, unchanged by
// the reading).
PreparedPage PreparePage(const FaxFile& file, std::size_t index, const PageTarget& target,
                         OcrEngines* engines) {
  CcittPage page = ValidatePage(file, index, target);
  PreparedPage prepared;
  if (target.format != OutputFormat::kPdf) {
    prepared.image.page = std::move(page);
    return prepared;
  }
  if (engines == nullptr) {
    prepared.image = PdfDocument::PrepareImage(std::move(page));
    return prepared;
  }
  PageText text;
  {
    const DecodedPage decoded = file.Decode(index);
    text = engines->Read(ViewOf(decoded.image, file.page(index)));
  }
  if (!text.read) {
    prepared.textWarning = text.warning;
    prepared.image = PdfDocument::PrepareImage(std::move(page));
    return prepared;
  }
  prepared.image = PdfDocument::PrepareImage(std::move(page), &text);
  return prepared;
}

// The one PDF or TIFF of the pages at indices, as the output name; pages read for their text
// on engines when not null.
bool WriteDocument(const FaxFile& file, const std::vector<std::size_t>& indices,
                   const PageTarget& target, const std::string& name, TaskPool& pool,
                   const OpenOutput& open, const PageEvents& events, OcrEngines* engines) {
  const std::string path = open(name);
  const bool pdf = target.format == OutputFormat::kPdf;
  std::optional<PdfDocument> document;
  CcittTiffWriter tiff;
  try {
    if (pdf && target.pdfa)
      document.emplace(Producer(), PdfArchive{target.source, DocumentTime()});
    else if (pdf)
      document.emplace(Producer());
    else
      tiff.Open(path);
  } catch (const std::runtime_error& error) {
    throw OutputError(name, error.what());
  }
  bool anyDamaged = false;
  const int total = static_cast<int>(indices.size());
  try {
    if (pdf) {
      for (const std::size_t index : indices) document->AddPage(file.page(index));
      document->Start(path);
    }
  } catch (const std::runtime_error& error) {
    throw OutputError(name, error.what());
  }
  pool.Ordered<PreparedPage>(
      indices.size(), Window(pool),
      [&](std::size_t i) { return PreparePage(file, indices[i], target, engines); },
      [&](std::size_t i, PreparedPage prepared) {
        PdfImage& image = prepared.image;
        const CcittPage& page = image.page;
        if (page.damage.damaged) {
          anyDamaged = true;
          OnDamage(target, events, page.info, page.damage,
                   "its decoded rows are written, re-encoded as Group 4");
        }
        if (!prepared.textWarning.empty() && events.textWarning)
          events.textWarning(page.info, prepared.textWarning);
        try {
          if (pdf)
            document->Put(std::move(image));
          else
            tiff.AddPage(page, static_cast<int>(i) + 1, total);
        } catch (const std::runtime_error& error) {
          throw OutputError(name, error.what());
        }
        if (events.pageDone) events.pageDone();
      });
  try {
    if (pdf)
      document->Finish();
    else
      tiff.Close();
  } catch (const std::runtime_error& error) {
    throw OutputError(name, error.what());
  }
  return anyDamaged;
}

// Writes one page as a PNG or an image of the netpbm family.
bool WriteImage(OutputFormat format, const std::string& path, const BitView& view,
                std::string* error) {
  switch (format) {
    case OutputFormat::kPgm:
      return WriteNetpbm(path, view, NetpbmKind::kPgm, error);
    case OutputFormat::kPpm:
      return WriteNetpbm(path, view, NetpbmKind::kPpm, error);
    case OutputFormat::kPam:
      return WriteNetpbm(path, view, NetpbmKind::kPam, error);
    case OutputFormat::kPng:
      return WritePng(path, view, error);
    case OutputFormat::kPbm:
    case OutputFormat::kTiff:
    case OutputFormat::kPdf:
      break;
  }
  return WritePbm(path, view, error);
}

// A PNG or netpbm file per page.
bool WriteImages(const FaxFile& file, const std::vector<std::size_t>& indices,
                 const PageTarget& target, TaskPool& pool, const OpenOutput& open,
                 const PageEvents& events) {
  std::vector<std::string> names;
  std::vector<std::string> paths;
  for (const std::size_t index : indices) {
    names.push_back(target.name.ForPage(file.page(index).number));
    paths.push_back(open(names.back()));
  }
  // Each page is decoded and written into its own output by whichever thread takes it.
  struct Written {
    Damage damage;
    std::string error;  // why the output could not be written, or empty
  };
  bool anyDamaged = false;
  pool.Ordered<Written>(
      indices.size(), Window(pool),
      [&](std::size_t i) {
        const DecodedPage page = file.Decode(indices[i]);
        const PageInfo& info = file.page(indices[i]);
        const BitView view{page.image.bits.data(),
                           page.image.width,
                           page.image.height,
                           static_cast<int>(page.image.stride),
                           {info.xDpi(), info.yDpi()}};
        Written written{page.damage, {}};
        // A damaged page under strict fails the write in page order: not worth writing.
        if (target.strict && page.damage.damaged) return written;
        if (WriteImage(target.format, paths[i], view, &written.error)) written.error.clear();
        return written;
      },
      [&](std::size_t i, Written written) {
        if (written.damage.damaged) {
          anyDamaged = true;
          OnDamage(target, events, file.page(indices[i]), written.damage,
                   "written as far as it decodes");
        }
        if (!written.error.empty()) throw OutputError(names[i], written.error);
        if (events.pageDone) events.pageDone();
      });
  return anyDamaged;
}

}  // namespace

const char* Producer() {
  return "faxpage " FAXPAGE_VERSION;
}

DamagedPageError::DamagedPageError(const PageInfo& page, const Damage& damage)
    : std::runtime_error("page " + std::to_string(page.number) + " is damaged: " +
                         DescribeDamage(damage.damagedRows, damage.firstDamagedRow)),
      page_(page),
      damage_(damage) {}

const std::string& StagedOutputs::Add(const std::string& name) {
  try {
    files_.push_back(streamTo_ >= 0 ? Replacement::CreateTemporary(name)
                                    : Replacement::Create(name));
  } catch (const Error& error) {
    throw OutputError(name, error.what());
  }
  names_.push_back(name);
  return files_.back().path();
}

void StagedOutputs::CommitAll() {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    try {
      if (streamTo_ >= 0)
        CopyFileToDescriptor(files_[i].path(), streamTo_);
      else
        files_[i].Commit(true);
    } catch (const Error& error) {
      throw OutputError(names_[i], error.what());
    }
  }
}

std::optional<OcrOptions> OcrRequest(bool ocr, const std::string* language, bool autoRotate) {
  if (!ocr) {
    if (autoRotate)
      throw std::invalid_argument(
          "auto-rotate turns pages by the text read on them: it needs OCR (--ocr)");
    if (language != nullptr)
      throw std::invalid_argument("a language is for the text read with OCR (--ocr)");
    return std::nullopt;
  }
  OcrOptions options;
  if (language != nullptr) options.language = *language;
  options.autoRotate = autoRotate;
  return options;
}

void CheckPageTarget(const PageTarget& target) {
  if (target.pdfa && target.format != OutputFormat::kPdf)
    throw std::invalid_argument("PDF/A is a kind of PDF: only a PDF output can be one");
  if (target.ocr && target.format != OutputFormat::kPdf)
    throw std::invalid_argument(
        "the text read by OCR goes into a PDF's text layer: only a PDF output can have it "
        "(faxpage text prints the text of pages)");
}

bool WritePages(const FaxFile& file, const std::vector<std::size_t>& indices,
                const PageTarget& target, TaskPool& pool, const OpenOutput& open,
                const PageEvents& events, OcrEngines* engines) {
  CheckPageTarget(target);
  // The engines the pages are read on: the caller's, or made here before any output is.
  std::unique_ptr<OcrEngines> ownEngines;
  if (!target.ocr) {
    engines = nullptr;
  } else if (engines == nullptr) {
    // An engine for each thread that will read, loaded side by side.
    const std::size_t readers = std::min(indices.size(), static_cast<std::size_t>(pool.threads()));
    ownEngines = std::make_unique<OcrEngines>(*target.ocr, static_cast<int>(readers));
    engines = ownEngines.get();
  } else if (!(engines->options() == *target.ocr)) {
    throw std::invalid_argument("the engines given were loaded for other OCR options");
  }
  const bool document = target.format == OutputFormat::kPdf || target.format == OutputFormat::kTiff;
  if (document && target.name.PerPage() && !target.stream) {
    // A PDF or TIFF of its own for every page.
    bool anyDamaged = false;
    for (const std::size_t index : indices) {
      const std::string name = target.name.ForPage(file.page(index).number);
      anyDamaged =
          WriteDocument(file, {index}, target, name, pool, open, events, engines) || anyDamaged;
    }
    return anyDamaged;
  }
  if (document)
    return WriteDocument(file, indices, target, target.name.ForPage(0), pool, open, events,
                         engines);
  const bool perPage = target.name.PerPage() || (target.stream && IsNetpbm(target.format));
  if (!perPage && indices.size() > 1)
    throw std::invalid_argument(
        "several pages go into a PDF, a TIFF, a netpbm stream on standard output, or files "
        "of their own with a page number (%d) in OUT");
  return WriteImages(file, indices, target, pool, open, events);
}

}  // namespace faxpage::io
