// faxpage thumbs FILE -o SHEET.png [-j N]: a contact sheet of the file's pages, decoded and
// reduced on every core.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <vector>

#include "commands.h"
#include "contact_sheet.h"
#include "fax_access.h"
#include "faxpage-io/ordered_stream.h"
#include "faxpage-io/output_format.h"
#include "faxpage-io/page_images.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/task_pool.h"
#include "jobs_option.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

// Pages decoded ahead of the row of cells being drawn, per thread: enough to keep every thread
// busy, few enough that what waits (small pictures) stays bounded.
constexpr std::size_t kPagesAheadPerThread = 4;

// A page reduced to its picture, with what decoding it found.
struct Thumb {
  io::GrayImage picture;
  int number = 0;
  Damage damage;
};

}  // namespace

int RunThumbs(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("thumbs takes one FILE");
  const std::string* out = args.Value("--output");
  if (out == nullptr) throw UsageError("thumbs needs -o SHEET.png");
  if (!IsStdStream(*out) && io::FormatOfName(*out) != io::OutputFormat::kPng)
    throw UsageError("the contact sheet is a .png file (or - for standard output)");
  const int jobs = JobsOption(args);

  const InputFile input(args.positional[0]);
  const FaxFile file = OpenFaxFile(input);
  const SheetLayout layout = LayOutSheet(static_cast<int>(file.size()));
  const std::vector<std::uint8_t> background = BackgroundRow(layout);

  // Pages are decoded and reduced on the pool, in page order as far as a window ahead of the
  // row of cells being drawn, and their pictures delivered here in page order, damage warned
  // of as they come. The sheet is written a row of cells at a time, so memory stays the same
  // however many pages the file holds.
  io::TaskPool pool(jobs);
  std::deque<Thumb> ready;  // pictures delivered and not yet drawn, in page order
  std::size_t handedIn = 0;
  io::OrderedStream<std::size_t, Thumb> thumbs(
      pool, kPagesAheadPerThread * static_cast<std::size_t>(pool.threads()),
      [&](std::size_t& index) {
        const DecodedPage decoded = DecodePage(file, input.name(), index);
        // The resolution the header records gives the page its true aspect ratio.
        const PageInfo& info = file.page(index);
        return Thumb{ReducePage(io::ViewOf(decoded.image, info)), info.number, decoded.damage};
      },
      [&](Thumb& thumb) {
        WarnIfDamaged(input.name(), static_cast<std::size_t>(thumb.number - 1), thumb.damage);
        ready.push_back(std::move(thumb));
      });
  // Waits until count pictures are ready (or every page is).
  const auto await = [&](std::size_t count) {
    while (ready.size() < count && handedIn < file.size()) thumbs.Push(handedIn++);
    if (ready.size() < count) thumbs.Finish();
  };

  io::GrayImage band;
  int bandShown = -1;
  std::exception_ptr failure;
  const auto sheetRow = [&](int y) -> const std::uint8_t* {
    const int index = y / layout.bandHeight;
    if (index >= layout.bands) return background.data();
    if (index != bandShown) {
      try {
        const std::size_t first = static_cast<std::size_t>(index) * layout.columns;
        const std::size_t cells = std::min(file.size(), first + layout.columns) - first;
        await(cells);
        std::vector<io::GrayImage> pictures;
        std::vector<int> numbers;
        for (std::size_t i = 0; i < cells; ++i) {
          pictures.push_back(std::move(ready.front().picture));
          numbers.push_back(ready.front().number);
          ready.pop_front();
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
  if (!io::WriteGrayPngRows(target.path(), layout.width, layout.height, {}, sheetRow, &error)) {
    if (failure) std::rethrow_exception(failure);
    throw FileError(target.name(), error);
  }
  target.Commit(true);
  RequireSoundChain(file, input.name());
  return kExitOk;
}

}  // namespace faxpage
