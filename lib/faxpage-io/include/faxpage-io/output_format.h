// What an output name asks for: the image format by its extension, and for names with a page
// number in them, the name of each page's file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "faxpage-io/export.h"

namespace faxpage::io {

// The image formats pages are written in. A new format goes here, into the table of names in
// output_format.cpp and into the writer of page_output.cpp.
enum class OutputFormat { kPbm, kPgm, kPpm, kPam, kPng, kTiff, kPdf };

// True for the formats of the netpbm family, whose images can follow each other in one stream.
inline bool IsNetpbm(OutputFormat format) {
  return format == OutputFormat::kPbm || format == OutputFormat::kPgm ||
         format == OutputFormat::kPpm || format == OutputFormat::kPam;
}

// The format of path's extension (.pbm, .pgm, .ppm, .pam, .png, .tif, .tiff, .pdf; any
// case), or nullopt.
FAXPAGE_IO_API std::optional<OutputFormat> FormatOfName(const std::string& path);

// The format a --format value names (pbm, pgm, ppm, pam, png, tif, tiff, pdf; any
// case), or nullopt.
FAXPAGE_IO_API std::optional<OutputFormat> FormatNamed(const std::string& name);

// The names FormatNamed knows, for messages: "pbm, png, tif or pdf".
FAXPAGE_IO_API std::string KnownFormatNames();

// An output name in the manner of printf with the page number as its one argument: "%d" is
// the number, "%3d" the number right-aligned in 3 places, "%03d" in 3 digits with leading
// zeros (so that names sort in page order), "%%" a percent sign.
class FAXPAGE_IO_API OutputName {
 public:
  // Throws std::invalid_argument for any other use of '%' (%s, %x, %5.2d, %ld, a lone %) and
  // for widths beyond 9.
  static OutputName Parse(const std::string& pattern);

  // Whether the name holds a page number, so that every page goes to a file of its own.
  bool PerPage() const { return perPage_; }
  // The name of page number's file (of the one output when not PerPage).
  std::string ForPage(int number) const;

 private:
  // A piece of the name: literal text, or the page number in a field of width places.
  struct Piece {
    std::string text;
    bool number = false;
    bool zeroPadded = false;
    int width = 0;
  };
  std::vector<Piece> pieces_;
  bool perPage_ = false;
};

}  // namespace faxpage::io
