// The peers the PDF tests check the tool's files with (qpdf, poppler's tools, ghostscript,
// MuPDF's mutool, libtiff's tools), run as shell commands, and the 1-bit pages they compare.
#pragma once

#include <string>
#include <vector>

#include "faxpage-io/image.h"
#include "support/bit_page.h"

namespace faxtest {

struct Command {
  int status = -1;  // exit status, or -1 when the command did not exit normally
  std::string out;  // standard output and standard error
};

// Runs a shell command line (its words quoted by the caller where needed), standard error
// joined to standard output.
Command Shell(const std::string& line);

// path in single quotes, for a shell command line.
std::string Quoted(const std::string& path);

// True when the shell finds program.
bool HasProgram(const std::string& program);

// A grey page as 1-bit, black below half grey.
BitPage ToBitPage(const faxpage::io::GrayImage& gray);

// The one image of the file at path (PBM, PNG, TIFF page 1), through faxpage-io's readers.
BitPage ReadPage(const std::string& path);

// Writes page as a raw PBM.
void WritePbm(const std::string& path, const BitPage& page);

// The pixels where a and b differ, counting every pixel of either that the other lacks.
long DifferingPixels(const BitPage& a, const BitPage& b);

// Whether the tests run under CI (CI=true), where the set-up has installed every peer, so that
// a peer missing there is a failure and not a reason to skip.
bool OnCi();

// Skips the test, saying why, when a peer it needs is missing on a developer's machine; fails
// it under CI.
#define FAXTEST_NEED_PEER(present, why)             \
  do {                                              \
    if (!(present)) {                               \
      if (::faxtest::OnCi()) GTEST_FAIL() << (why); \
      GTEST_SKIP() << (why);                        \
    }                                               \
  } while (0)

// PDFBox's PDF/A-1b validator (preflight) from Debian's libpdfbox2-java, on a JRE: whether it
// is installed, and its verdict on pdf (exit status 0 when valid, 255 with the broken rules).
bool HasPreflight();
Command Preflight(const std::string& pdf);

// pdf.js (tests/browser's npm packages) in the system's headless Chromium: whether both are
// there, and the drawing of pages of PDFs at the page's own pixel grid into PBM files.
bool HasPdfJs();
struct PdfJsPage {
  std::string pdf;  // an absolute path
  int page = 1;     // from 1
  int xdpi = 204;
  int ydpi = 196;
  std::string out;  // the PBM to write
};
// Draws every page of pages in one browser; the status and messages of the run.
Command DrawWithPdfJs(const std::string& jobFile, const std::vector<PdfJsPage>& pages);

}  // namespace faxtest
