// Making a fax page of any image: the page size rule, the sink that builds the 1-bit page from
// the rows a reader delivers, and the page bitmaps the faxpage library encodes, made from an
// image file's pages (the tool's create and add, the Python package's create and append of
// files) or from an image in memory (the Python package's images), under the one rule.
//
// The rule: a fax page is 204 pixels per inch across and 196 (fine) or 98 (standard) rows per
// inch down, and a page of A4 or letter width is 1728 pixels wide.
// - An image that records a fax resolution (200 to 208 across, about 98 or 196 down) keeps
//   its pixels.
// - An image that records a scan resolution (100 dpi or more either way) is resampled to
//   204 dpi across and the chosen vertical resolution, so that it keeps its size on paper: a
//   300-dpi letter scan of 2550 x 3300 becomes 1734 x 2156 at fine resolution, and then,
//   being wider than a fax page, 1728 x 2149.
// - An image without a resolution, or with a screen resolution below 100 dpi (72, 96), keeps
//   its pixels as fax pixels, except that one wider than 1728 pixels is scaled down to that
//   width, its height in proportion.
// - A resolution outside what scanners and screens use (below 50 or above 2400 dpi either
//   way, such as a tag written as 9999) is taken for no resolution, with a warning: a
//   9999-dpi image of a letter page would otherwise shrink to a page of 32 x 22 pixels.
// - With scaling turned off every image keeps its pixels.
// Resampling averages the grey of the area each page pixel covers (1-bit images become grey
// for it); the result is made black and white at 50 % grey, or by error diffusion.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "faxpage-io/bilevel.h"
#include "faxpage-io/export.h"
#include "faxpage-io/image_reader.h"
#include "faxpage-io/page_sink.h"
#include "faxpage-io/resample.h"
#include "faxpage/records.h"

namespace faxpage::io {

inline constexpr int kFaxXResolution = 204;
inline constexpr int kFineYResolution = 196;
inline constexpr int kStandardYResolution = 98;
// An A4 or letter page's line at 204 pixels per inch.
inline constexpr int kFaxPageWidth = 1728;
// Resolutions from here on are a scanner's; below, a screen's.
inline constexpr int kLeastScanResolution = 100;
// Resolutions outside [kLeastResolution, kMostResolution] are no scanner's or screen's.
inline constexpr int kLeastResolution = 50;
inline constexpr int kMostResolution = 2400;
// Fax pages record their width in steps of 16 pixels, up to 65520, and up to 65535 rows.
inline constexpr int kFaxWidthStep = 16;
inline constexpr int kMaxFaxWidth = 65520;
inline constexpr int kMaxFaxHeight = 65535;

struct FaxPageOptions {
  Binarize binarize = Binarize::kThreshold;
  bool scale = true;  // false keeps every image's pixels as they are
  bool fine = true;   // 196 rows per inch, else 98, unless the image records a fax resolution
};

// The size and resolution of the page made of an image.
struct FaxGeometry {
  int width = 0;
  int height = 0;
  Resolution resolution;
  bool resampled = false;
};

// Why a recorded resolution is not believed (outside [kLeastResolution, kMostResolution]
// either way), for a warning; empty for a believable one or none.
std::string ImplausibleResolution(Resolution recorded);

// How the documents without pixels of their own (PDF, PostScript) are rendered for pages of
// options: at the fax resolution chosen, at most a fax page wide.
FAXPAGE_IO_API RenderOptions RenderOptionsFor(const FaxPageOptions& options);

// True for resolutions a fax machine writes: 200 to 208 across, 96 to 100 or 192 to 200 down.
bool IsFaxResolution(Resolution resolution);

// The page an image of layout becomes under the rule above.
FaxGeometry FaxGeometryOf(const PageLayout& layout, const FaxPageOptions& options);

// Builds the 1-bit page of one image from its rows; use a new maker for every page.
class FaxPageMaker : public PageSink {
 public:
  // storage, when given, is the buffer of an earlier page to build this one in: its memory is
  // reused as it stands, each row cleared only as it is written, so that a run of pages does
  // not fault in and clear a fresh page of memory each time.
  // With takeRowRuns, a page whose rows lie in its file as the page holds them is left there
  // (TakeRowRun): the page's rows are then read with ReadPageRows from the run TakePage hands out.
  explicit FaxPageMaker(const FaxPageOptions& options, std::vector<std::uint8_t> storage = {},
                        bool takeRowRuns = false)
      : options_(options), storage_(std::move(storage)), takeRowRuns_(takeRowRuns) {}

  // Refuses (with the image's and the page's size in error) a page larger than a fax page
  // can be, before anything is allocated; allocates the 1-bit page.
  bool Begin(const PageLayout& layout, std::string* error) override;
  void BitRow(const std::uint8_t* row) override;
  void GreyRow(const std::uint8_t* row) override;
  // The page itself when a bilevel image keeps its pixels and its rows are as far apart as
  // the page's (its width a whole step of 16 pixels, or just short of one).
  std::uint8_t* RowStorage(std::size_t rowBytes) override;
  void RowsStored() override;
  // Takes the run when the maker was made to, and the rows could go to RowStorage.
  bool TakeRowRun(const RowRun& run) override;

  // The finished page, with a fax resolution. Its rows are whole steps of 16 pixels apart,
  // white past its width, so that it can be widened to a width a page records in place.
  // A maker made with takeRowRuns must be given run: when it took a run, the page's rows are
  // still to be read from it (ReadPageRows), and hold anything until then.
  BitImage TakePage(std::optional<RowRun>* run = nullptr);
  // Why the image's recorded resolution was not believed, once Begin has run; else empty.
  const std::string& warning() const { return warning_; }

 private:
  // The next row of the page, all white.
  std::uint8_t* NextRow();
  void Binarized(const std::uint8_t* grey);
  // Clears the bits past the page's width in rows [first, end).
  void ClearPastWidth(int first, int end);

  FaxPageOptions options_;
  PageLayout layout_;
  BitImage page_;
  int row_ = 0;
  std::optional<AreaResampler> resampler_;
  std::optional<RowBinarizer> binarizer_;
  std::vector<std::uint8_t> grey_;     // a 1-bit row as grey, for the resampler
  std::vector<std::uint8_t> storage_;  // the buffer to build the page in
  bool takeRowRuns_ = false;
  std::optional<RowRun> run_;  // the rows still in the file
  std::string warning_;        // ImplausibleResolution of the image begun
};

// Reads the rows of a page TakePage handed out with its run into the page's rows (stride
// bytes apart, width pixels wide), white past its width. False with the reason in error.
FAXPAGE_IO_API bool ReadPageRows(const RowRun& run, int width, int stride, std::uint8_t* rows,
                                 std::string* error);

// A page of an image as the faxpage library encodes it.
struct FaxPageRead {
  // At the image's own width (the faxpage library widens it to what a page records when it
  // encodes it), with the page's resolution.
  Bitmap bitmap;
  // When the page's rows were left in the image's file (leaveRows), where they lie: the
  // bitmap's rows hold anything until ReadPageRows reads them in.
  std::optional<RowRun> rows;
  // A warning about the image for the user (ImplausibleResolution), else empty.
  std::string warning;
};

// Reads the next page of reader into page under the rule above, built in storage (the buffer
// of a page done with, or empty): kPage with page filled, kEnd, or kFailed with the cause in
// error (an image without pixels, a page larger than a fax page can be, memory that cannot be
// had). With leaveRows, rows that lie in the file as the page holds them are left there.
FAXPAGE_IO_API ReadStep NextFaxPage(ImageReader& reader, const FaxPageOptions& options,
                                    std::vector<std::uint8_t> storage, bool leaveRows,
                                    FaxPageRead* page, std::string* error);

// An image in memory: 1-bit rows (most significant bit first, 1 = black) or 8-bit grey rows
// (0 black to 255 white), stride bytes apart, with the resolution it records (0 when none).
struct ImageRows {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  bool bilevel = false;
  Resolution resolution;
};

// The page bitmap of image under the rule above, as NextFaxPage makes it of the same image
// read from a file. A bitmap without pixels (width 0) with the cause in error when the image
// is empty or larger than a fax page can be. warning, when given, receives a warning about
// the image (ImplausibleResolution), else empty.
FAXPAGE_IO_API Bitmap FaxPageOf(const ImageRows& image, const FaxPageOptions& options,
                                std::string* error, std::string* warning = nullptr);

}  // namespace faxpage::io
