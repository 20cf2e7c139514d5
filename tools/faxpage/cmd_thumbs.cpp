// faxpage thumbs FILE -o SHEET.png: a contact sheet of the file's pages.
#include <vector>

#include "commands.h"
#include "contact_sheet.h"
#include "fax_access.h"
#include "imageio/png_io.h"
#include "output_format.h"
#include "page_images.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {

int RunThumbs(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("thumbs takes one FILE");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("thumbs needs -o SHEET.png");
  if (!IsStdStream(*out) && FormatOfName(*out) != OutputFormat::kPng)
    throw UsageError("the contact sheet is a .png file (or - for standard output)");

  const InputFile input(args.positional[0]);
  const FaxFile file = OpenFaxFile(input);
  std::vector<imageio::GrayImage> thumbnails;
  std::vector<int> numbers;
  for (std::size_t index = 0; index < file.size(); ++index) {
    const DecodedPage page = DecodeReporting(file, input.name(), index);
    // The resolution the header records gives the page its true aspect ratio.
    thumbnails.push_back(ReducePage(ViewOf(page.image, file.page(index))));
    numbers.push_back(file.page(index).number);
  }
  const imageio::GrayImage sheet = BuildContactSheet(thumbnails, numbers);
  OutputFile target(*out);
  std::string error;
  if (!imageio::WriteGrayPng(target.path(), sheet, &error)) throw FileError(target.name(), error);
  target.Commit(true);
  RequireSoundChain(file, input.name());
  return kExitOk;
}

}  // namespace faxpage
