// faxpage extract FILE PAGES -o OUT [--strict]: pages to PBM, PNG or a multi-page Group 4
// TIFF. Outputs are written beside their final names and renamed into place only when every
// page has been written, so a failure leaves no half-written output behind.
#include <vector>

#include "commands.h"
#include "faxhost/fax_file.h"
#include "imageio/netpbm.h"
#include "imageio/png_io.h"
#include "imageio/tiff_io.h"
#include "output_format.h"
#include "page_images.h"
#include "page_list.h"
#include "reporting.h"
#include "safe_files.h"

namespace faxpage {
namespace {

bool WriteSingle(OutputFormat format, const std::string& path, const imageio::BitView& view,
                 std::string* error) {
  switch (format) {
    case OutputFormat::kPbm:
      return imageio::WritePbm(path, view, error);
    case OutputFormat::kPng:
      return imageio::WritePng(path, view, error);
    case OutputFormat::kTiff: {
      imageio::TiffWriter writer;
      return writer.Open(path, error) && writer.AddPage(view, 1, 1, error) && writer.Close(error);
    }
  }
  return false;
}

}  // namespace

int RunExtract(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("extract takes FILE and PAGES");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("extract needs -o OUT");
  const PageSelection selection = PageSelection::Parse(args.positional[1]);
  const OutputName outName = OutputName::Parse(*out);
  const auto format = FormatOfName(*out);
  if (!format)
    throw UsageError("cannot tell the image format of " + *out +
                     " (use .pbm, .png, .tif or .tiff)");
  const bool perPage = outName.PerPage();
  // The one output of a name without a page number ("%%" made "%").
  const std::string single = outName.ForPage(0);

  const faxhost::FaxFile file(args.positional[0]);
  int total = 0;
  RequireSuccess(file.CountPages(&total), file.path());
  std::string error;
  const auto pages = selection.Resolve(total, &error);
  if (!pages) throw FileError(file.path(), error);
  if (pages->size() > 1 && !perPage && *format != OutputFormat::kTiff) {
    throw UsageError("several pages go into a .tif or .tiff OUT, or an OUT with %d in its name");
  }

  bool anyDamaged = false;
  std::vector<SiblingFile> written;
  imageio::TiffWriter tiff;
  std::optional<SiblingFile> tiffFile;
  if (!perPage && *format == OutputFormat::kTiff) {
    tiffFile = SiblingFile::Create(single, &error);
    if (!tiffFile || !tiff.Open(tiffFile->path(), &error)) throw FileError(single, error);
  }

  int index = 0;
  for (const int number : *pages) {
    ++index;
    faxhost::PageInfo info;
    RequireSuccess(file.DescribePage(number, &info), file.path());
    faxhost::Bitmap bitmap;
    anyDamaged = LoadPageReporting(file, number, &bitmap) || anyDamaged;
    const imageio::BitView view = ViewOf(bitmap, info);

    if (tiffFile) {
      if (!tiff.AddPage(view, index, static_cast<int>(pages->size()), &error)) {
        throw FileError(single, error);
      }
      continue;
    }
    const std::string name = outName.ForPage(number);
    auto target = SiblingFile::Create(name, &error);
    if (!target || !WriteSingle(*format, target->path(), view, &error)) {
      throw FileError(name, error);
    }
    written.push_back(std::move(*target));
  }

  if (tiffFile) {
    if (!tiff.Close(&error)) throw FileError(single, error);
    written.push_back(std::move(*tiffFile));
  }
  for (SiblingFile& target : written) {
    if (!target.Commit(true, &error)) throw FileError(target.target(), error);
  }
  return anyDamaged && args.Has("--strict") ? kExitFailure : kExitOk;
}

}  // namespace faxpage
