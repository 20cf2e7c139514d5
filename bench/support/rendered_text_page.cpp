/*
 * Gets a page of text as packed rows in three steps: a PostScript program is written to a scratch
 * folder, a child process running `gs` turns it into a TIFF there, and libtiff decodes that TIFF
 * into a Page. The steps share nothing but the two paths in the folder, so each must finish before
 * the next starts. A program file that cannot be opened, a failed child or an unreadable image
 * ends in std::runtime_error.
 */
#include "support/rendered_text_page.h"

#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

extern char** environ;

namespace faxbench {
namespace {

// The page as a PostScript program: words drawn from a fixed list by ghostscript's seeded
// generator and set line by line until the line is full, the gaps widened to justify it.
constexpr const char* kTextProgram = R"PS(%!PS
/words [(the) (of) (and) (to) (in) (a) (is) (that) (for) (it) (as) (was) (with) (be) (by)
  (on) (not) (he) (this) (are) (or) (his) (from) (at) (which) (but) (have) (an) (had) (they)
  (you) (were) (their) (one) (all) (we) (can) (her) (has) (there) (been) (if) (more) (when)
  (will) (would) (who) (so) (no) (transmission) (facsimile) (document) (received) (pages)
  (resolution) (quarterly) (statement) (account) (invoice) (agreement) (Thursday) (London)
  (department) (regarding) (enclosed) (signature) (confirmation) (1996) (12,480.00) (No.)
  (reference) (telephone) (immediately) (September) (shipment) (customer) (delivery)] def
/count words length def
/pick { rand count mod words exch get } def
/Times-Roman findfont 10 scalefont setfont
/left 50 def /right 560 def /leading 12 def
17 srand
/y 800 def
{
  y 40 lt { exit } if
  rand 14 mod 0 eq { /y y leading sub def } if
  /line [] def /width 0 def
  {
    /word pick def
    /w word stringwidth pop ( ) stringwidth pop add def
    width w add right left sub gt { exit } if
    /line [ line aload pop word ] def
    /width width w add def
  } loop
  /gap right left sub width sub line length 1 sub 1 max div ( ) stringwidth pop add def
  left y moveto
  line { show gap 0 rmoveto } forall
  /y y leading sub def
} loop
showpage
)PS";

// Waits for the child to end, so its output file is complete on return. The list must not be
// empty: its first entry is the program, looked up on the PATH.
void Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own storage, so arguments must stay unchanged until the
  // spawn. The cast only satisfies the parameter type; posix_spawnp does not write to the strings.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, with 0 for success.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + arguments[0] + " (is ghostscript installed?)");
  }
  int status = 0;
  // WEXITSTATUS means something only after WIFEXITED holds, hence the order; a child ended by a
  // signal counts as a failure too.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(arguments[0] + " failed to render the benchmark page");
  }
}

Page ReadTiffPage(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) throw std::runtime_error("cannot read the rendered page");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Stays in force when the file has no such tag, since TIFFGetField then leaves the variable
  // alone.
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  Page page;
  page.width = static_cast<int>(width);
  page.height = static_cast<int>(height);
  // Rows are padded to whole bytes: 1728 pixels take 216 bytes, 1729 would take 217.
  page.stride = (page.width + 7) / 8;
  page.rows.assign(static_cast<std::size_t>(page.stride) * height, 0);
  // Read from the top down, as compressed strips decode sequentially.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = page.rows.data() + static_cast<std::size_t>(y) * page.stride;
    if (TIFFReadScanline(tif, row, y) < 0) {
      TIFFClose(tif);
      throw std::runtime_error("cannot read the rendered page");
    }
    // 1 = black, as the codec's rows have it.
    if (photometric == PHOTOMETRIC_MINISBLACK) {
      for (int i = 0; i < page.stride; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    }
  }
  TIFFClose(tif);
  return page;
}

}  // namespace

Page RenderedTextPage(int yDpi) {
  const ScratchFolder folder("faxpage-bench-page-");
  const std::string program = folder.File("page.ps");
  const std::string image = folder.File("page.tif");
  std::FILE* file = std::fopen(program.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot write the page's program");
  std::fputs(kTextProgram, file);
  std::fclose(file);
  // An A4 page's height in rows: 11.69 inches.
  const int rows = yDpi * 2292 / 196;
  // Resolution and raster size are both fixed here, so the page is 1728 pixels wide whatever yDpi
  // is. For 98 dpi the height is 98 * 2292 / 196 = 1146; dividing first would give 0.
  Run({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg4",
       "-r204x" + std::to_string(yDpi), "-g1728x" + std::to_string(rows), "-dFIXEDMEDIA",
       "-sOutputFile=" + image, program});
  // The image is decoded into memory before the folder's destructor removes it.
  return ReadTiffPage(image);
}

}  // namespace faxbench
