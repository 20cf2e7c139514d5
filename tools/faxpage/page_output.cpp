#include "page_output.h"

#include <charconv>
#include <memory>
#include <optional>

#include "errors.h"
#include "fax_access.h"
#include "faxout/ccitt_page.h"
#include "faxout/pdf_writer.h"
#include "faxout/tiff_writer.h"
#include "imageio/netpbm.h"
#include "imageio/png_io.h"
#include "reporting.h"

#ifndef FAXPAGE_VERSION
#define FAXPAGE_VERSION "unknown"
#endif

namespace faxpage {
namespace {

// Pages prepared ahead of the one being written, per thread: enough to keep every thread busy
// while the writer waits for a slow page, few enough that memory stays bounded.
constexpr std::size_t kPagesAheadPerThread = 4;

// The outputs of one WritePages call, removed again unless all of them were committed. Its
// files keep their places while it grows, so that threads may write into them.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  OutputFile& Add(const std::string& name) {
    return *files_.emplace_back(std::make_unique<OutputFile>(name));
  }
  OutputFile& operator[](std::size_t i) { return *files_[i]; }
  void CommitAll() {
    for (auto& file : files_) file->Commit(true);
  }

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

std::string DamageWarning(const faxpage::PageInfo& info, const Damage& damage,
                          const std::string& how) {
  return "page " + std::to_string(info.number) +
         " is damaged: " + DescribeDamage(damage.damagedRows, damage.firstDamagedRow) + how;
}

// The one PDF or TIFF of every page.
bool WriteDocument(const FaxFile& file, const std::vector<std::size_t>& indices,
                   OutputFormat format, const std::string& name, faxout::TaskPool& pool,
                   const PageEvents& events) {
  OutputSet outputs;
  OutputFile& out = outputs.Add(name);
  const bool pdf = format == OutputFormat::kPdf;
  // Built only for PDF, which gets its path when it is written at the end; the TIFF writer instead
  // opens the path before the first page.
  std::optional<faxout::PdfDocument> document;
  faxout::CcittTiffWriter tiff;
  try {
    if (pdf)
      document.emplace("faxpage " FAXPAGE_VERSION);
    else
      tiff.Open(out.path());
  } catch (const std::runtime_error& error) {
    throw FileError(out.name(), error.what());
  }
  bool anyDamaged = false;
  const int total = static_cast<int>(indices.size());
  // The first function prepares pages on the pool, up to 32 ahead with 8 threads; the second adds
  // them in order and alone touches the document, the TIFF writer and anyDamaged, so none of them
  // needs a lock.
  pool.Ordered<faxout::CcittPage>(
      indices.size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&](std::size_t i) { return faxout::PrepareCcittPage(file, indices[i]); },
      [&](std::size_t i, faxout::CcittPage page) {
        if (page.damage.damaged) {
          anyDamaged = true;
          // warn is called without a test, so it has to be set whenever a page may be damaged;
          // pageDone may be empty.
          events.warn(DamageWarning(page.info, page.damage,
                                    "; its decoded rows are written, re-encoded as Group 4"));
        }
        try {
          if (pdf)
            document->AddPage(page);
          else
            tiff.AddPage(page, static_cast<int>(i) + 1, total);
        } catch (const std::runtime_error& error) {
          throw FileError(out.name(), error.what());
        }
        if (events.pageDone) events.pageDone();
      });
  try {
    if (pdf)
      document->Write(out.path());
    else
      tiff.Close();
  } catch (const std::runtime_error& error) {
    throw FileError(out.name(), error.what());
  }
  // Comes after Write or Close, since only then is the output complete.
  outputs.CommitAll();
  return anyDamaged;
}

// Writes one page as a PNG or an image of the netpbm family.
bool WriteImage(OutputFormat format, const std::string& path, const imageio::BitView& view,
                std::string* error) {
  switch (format) {
    case OutputFormat::kPgm:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPgm, error);
    case OutputFormat::kPpm:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPpm, error);
    case OutputFormat::kPam:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPam, error);
    case OutputFormat::kPng:
      return imageio::WritePng(path, view, error);
    // PBM ends up at the plain writer below; TIFF and PDF do not get here, as WritePages sends
    // them to WriteDocument.
    case OutputFormat::kPbm:
    case OutputFormat::kTiff:
    case OutputFormat::kPdf:
      break;
  }
  return imageio::WritePbm(path, view, error);
}

// A PNG or netpbm file per page (or the PBM pages one after the other on standard output).
bool WriteImages(const FaxFile& file, const std::vector<std::size_t>& indices,
                 const PageTarget& target, faxout::TaskPool& pool, const PageEvents& events) {
  // All outputs are added before the pool starts, so the threads only look up existing entries and
  // the vector does not change under them.
  OutputSet outputs;
  for (const std::size_t index : indices)
    outputs.Add(target.toStdout ? kStdStream : target.name.ForPage(file.page(index).number));
  // Each page is decoded and written into its own output by whichever thread takes it.
  struct Written {
    Damage damage;
    std::string error;  // why the output could not be written, or empty
  };
  bool anyDamaged = false;
  pool.Ordered<Written>(
      indices.size(), kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&](std::size_t i) {
        const DecodedPage page = file.Decode(indices[i]);
        const PageInfo& info = file.page(indices[i]);
        // The view is made from a pointer into page, which therefore has to live until WriteImage
        // returns.
        const imageio::BitView view{page.image.bits.data(),
                                    page.image.width,
                                    page.image.height,
                                    static_cast<int>(page.image.stride),
                                    {info.xDpi(), info.yDpi()}};
        Written written{page.damage, {}};
        const std::string& path = outputs[i].path();
        const bool ok = WriteImage(target.format, path, view, &written.error);
        // The ordered step below reads an empty error as success, so text left by a write that
        // succeeded is dropped.
        if (ok) written.error.clear();
        return written;
      },
      [&](std::size_t i, Written written) {
        if (written.damage.damaged) {
          anyDamaged = true;
          events.warn(DamageWarning(file.page(indices[i]), written.damage,
                                    "; written as far as it decodes"));
        }
        // The failure travels here as a value instead of being thrown in the worker, so it
        // surfaces in page order, after the damage warning for that page.
        if (!written.error.empty()) throw FileError(outputs[i].name(), written.error);
        if (events.pageDone) events.pageDone();
      });
  outputs.CommitAll();
  return anyDamaged;
}

}  // namespace

const OptionInfo kJobsOption{"--jobs", 'j', true};

bool WritePages(const FaxFile& file, const std::string& shownName,
                const std::vector<std::size_t>& indices, const PageTarget& target,
                faxout::TaskPool& pool, const PageEvents& events) {
  const bool document = target.format == OutputFormat::kPdf || target.format == OutputFormat::kTiff;
  try {
    if (document && target.name.PerPage()) {
      // A PDF or TIFF of its own for every page.
      bool anyDamaged = false;
      for (const std::size_t index : indices) {
        const std::string name = target.name.ForPage(file.page(index).number);
        anyDamaged = WriteDocument(file, {index}, target.format, name, pool, events) || anyDamaged;
      }
      return anyDamaged;
    }
    if (document)
      return WriteDocument(file, indices, target.format,
                           target.toStdout ? kStdStream : target.name.ForPage(0), pool, events);
    const bool perPage = target.name.PerPage() || (target.toStdout && IsNetpbm(target.format));
    if (!perPage && indices.size() > 1)
      throw UsageError(
          "several pages go into a PDF, a TIFF, a netpbm stream on standard output, or files "
          "of their own with a page number (%d) in OUT");
    return WriteImages(file, indices, target, pool, events);
  } catch (const Error& error) {
    ThrowFileError(error, shownName);
  }
}

int JobsOption(const Args& args) {
  const std::string* value = args.Value(kJobsOption.longName);
  if (value == nullptr) return faxout::MachineThreads();
  int jobs = 0;
  const char* end = value->data() + value->size();
  // Parsing has to use up the whole value: 4x stops before the x, and blanks or a plus sign in
  // front are refused, as is a number too large for int.
  const auto [at, fault] = std::from_chars(value->data(), end, jobs);
  if (fault != std::errc() || at != end || jobs < 1 || jobs > 1024)
    throw UsageError("-j takes a number of threads from 1 to 1024, not \"" + *value + "\"");
  return jobs;
}

}  // namespace faxpage
