// faxpage thumbs FILE -o SHEET.png: a contact sheet of the file's pages.
#include <vector>

#include "commands.h"
#include "contact_sheet.h"
#include "faxhost/fax_file.h"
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
  const faxhost::FaxFile file(input.path());
  int total = 0;
  input.Require(file.CountPages(&total));
  std::vector<imageio::GrayImage> thumbnails;
  std::vector<int> numbers;
  for (int number = 1; number <= total; ++number) {
    faxhost::Bitmap bitmap;
    LoadPageReporting(file, input.name(), number, &bitmap);
    // The resolution as fltInfo reports it gives the page its true aspect ratio.
    faxhost::PageInfo info;
    input.Require(file.DescribePage(number, &info));
    thumbnails.push_back(ReducePage(ViewOf(bitmap, info)));
    numbers.push_back(number);
  }
  const imageio::GrayImage sheet = BuildContactSheet(thumbnails, numbers);
  OutputFile target(*out);
  std::string error;
  if (!imageio::WriteGrayPng(target.path(), sheet, &error)) throw FileError(target.name(), error);
  target.Commit(true);
  return kExitOk;
}

}  // namespace faxpage
