// faxpage thumbs FILE -o SHEET.png: a contact sheet of the file's pages.
#include <algorithm>
#include <cstdint>
#include <exception>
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
  const SheetLayout layout = LayOutSheet(static_cast<int>(file.size()));
  const std::vector<std::uint8_t> background = BackgroundRow(layout);

  // The sheet is written a band at a time, its pages decoded as the band's first row is asked
  // for, so that memory stays the same however many pages the file holds.
  imageio::GrayImage band;
  int bandShown = -1;
  std::exception_ptr failure;
  const auto sheetRow = [&](int y) -> const std::uint8_t* {
    const int index = y / layout.bandHeight;
    if (index >= layout.bands) return background.data();
    if (index != bandShown) {
      try {
        std::vector<imageio::GrayImage> pictures;
        std::vector<int> numbers;
        const std::size_t first = static_cast<std::size_t>(index) * layout.columns;
        const std::size_t end = std::min(file.size(), first + layout.columns);
        for (std::size_t page = first; page < end; ++page) {
          const DecodedPage decoded = DecodeReporting(file, input.name(), page);
          // The resolution the header records gives the page its true aspect ratio.
          pictures.push_back(ReducePage(ViewOf(decoded.image, file.page(page))));
          numbers.push_back(file.page(page).number);
        }
        band = DrawSheetBand(layout, pictures, numbers);
        bandShown = index;
      } catch (...) {
        failure = std::current_exception();
        return nullptr;
      }
    }
    return band.Row(y % layout.bandHeight);
  };
  OutputFile target(*out);
  std::string error;
  if (!imageio::WriteGrayPngRows(target.path(), layout.width, layout.height, {}, sheetRow,
                                 &error)) {
    if (failure) std::rethrow_exception(failure);
    throw FileError(target.name(), error);
  }
  target.Commit(true);
  RequireSoundChain(file, input.name());
  return kExitOk;
}

}  // namespace faxpage
