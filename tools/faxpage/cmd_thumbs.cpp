// faxpage thumbs FILE -o SHEET.png: a contact sheet of the file's pages.
#include <vector>

#include "commands.h"
#include "contact_sheet.h"
#include "faxhost/fax_file.h"
#include "imageio/png_io.h"
#include "output_format.h"
#include "page_images.h"
#include "reporting.h"
#include "safe_files.h"

namespace faxpage {

int RunThumbs(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("thumbs takes one FILE");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("thumbs needs -o SHEET.png");
  if (FormatOfName(*out) != OutputFormat::kPng)
    throw UsageError("the contact sheet is a .png file");

  const faxhost::FaxFile file(args.positional[0]);
  int total = 0;
  RequireSuccess(file.CountPages(&total), file.path());
  std::vector<imageio::GrayImage> thumbnails;
  std::vector<int> numbers;
  for (int number = 1; number <= total; ++number) {
    faxhost::Bitmap bitmap;
    LoadPageReporting(file, number, &bitmap);
    // The resolution as fltInfo reports it gives the page its true aspect ratio.
    faxhost::PageInfo info;
    RequireSuccess(file.DescribePage(number, &info), file.path());
    thumbnails.push_back(ReducePage(ViewOf(bitmap, info)));
    numbers.push_back(number);
  }
  const imageio::GrayImage sheet = BuildContactSheet(thumbnails, numbers);
  std::string error;
  auto target = SiblingFile::Create(*out, &error);
  if (!target || !imageio::WriteGrayPng(target->path(), sheet, &error) ||
      !target->Commit(true, &error)) {
    throw FileError(*out, error);
  }
  return kExitOk;
}

}  // namespace faxpage
