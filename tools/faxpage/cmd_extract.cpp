// faxpage extract FILE PAGES -o OUT [--format F] [--strict]: pages to PBM, PNG or a multi-page
// Group 4 TIFF. Outputs are written beside their final names (or, for standard output, into
// temporary files) and put in place only when every page has been written, so a failure
// leaves no half-written output behind.
#include <optional>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "imageio/netpbm.h"
#include "imageio/png_io.h"
#include "imageio/tiff_io.h"
#include "output_format.h"
#include "page_images.h"
#include "page_list.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

bool WriteSingle(OutputFormat format, const std::string& path, const imageio::BitView& view,
                 std::string* error) {
  switch (format) {
    case OutputFormat::kPbm:
      return imageio::WritePbm(path, view, error);
    case OutputFormat::kPgm:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPgm, error);
    case OutputFormat::kPpm:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPpm, error);
    case OutputFormat::kPam:
      return imageio::WriteNetpbm(path, view, imageio::NetpbmKind::kPam, error);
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
  const bool toStdout = IsStdStream(*out);
  const OutputName outName = OutputName::Parse(*out);
  std::optional<OutputFormat> format;
  if (const std::string* named = args.Value("--format")) {
    format = FormatNamed(*named);
    if (!format) throw UsageError("unknown format " + *named + " (use " + KnownFormatNames() + ")");
  } else if (toStdout) {
    throw UsageError("standard output (-o -) needs --format " + KnownFormatNames());
  } else {
    format = FormatOfName(*out);
    if (!format) {
      throw UsageError("cannot tell the image format of " + *out + " (name it ." +
                       KnownFormatNames() + ", or give --format)");
    }
  }
  // Several pages go into one multi-page TIFF, into files of their own when the name holds a
  // page number, or one after the other to standard output as a netpbm stream.
  const bool perPage = outName.PerPage() || (toStdout && IsNetpbm(*format));
  const bool oneTiff = !perPage && *format == OutputFormat::kTiff;

  const InputFile input(args.positional[0]);
  const FaxFile file = OpenFaxFile(input);
  std::string error;
  const auto pages = selection.Resolve(static_cast<int>(file.size()), &error);
  if (!pages) throw FileError(input.name(), error);
  if (pages->size() > 1 && !perPage && !oneTiff) {
    throw UsageError(
        "several pages go into a TIFF, a PBM stream on standard output, or files of their own "
        "with a page number (%d) in OUT");
  }

  bool anyDamaged = false;
  std::vector<OutputFile> written;
  imageio::TiffWriter tiff;
  std::optional<OutputFile> tiffFile;
  if (oneTiff) {
    // The one output of a name without a page number ("%%" made "%").
    tiffFile.emplace(toStdout ? *out : outName.ForPage(0));
    if (!tiff.Open(tiffFile->path(), &error)) throw FileError(tiffFile->name(), error);
  }

  int index = 0;
  for (const int number : *pages) {
    ++index;
    const auto pageIndex = static_cast<std::size_t>(number - 1);
    bool damaged = false;
    const DecodedPage page = DecodeReporting(file, input.name(), pageIndex, &damaged);
    anyDamaged = damaged || anyDamaged;
    const imageio::BitView view = ViewOf(page.image, file.page(pageIndex));

    if (tiffFile) {
      if (!tiff.AddPage(view, index, static_cast<int>(pages->size()), &error)) {
        throw FileError(tiffFile->name(), error);
      }
      continue;
    }
    OutputFile& target = written.emplace_back(toStdout ? *out : outName.ForPage(number));
    if (!WriteSingle(*format, target.path(), view, &error)) throw FileError(target.name(), error);
  }

  if (tiffFile) {
    if (!tiff.Close(&error)) throw FileError(tiffFile->name(), error);
    written.push_back(std::move(*tiffFile));
  }
  for (OutputFile& target : written) target.Commit(true);
  RequireSoundChain(file, input.name());
  return anyDamaged && args.Has("--strict") ? kExitFailure : kExitOk;
}

}  // namespace faxpage
