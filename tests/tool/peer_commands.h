// The peers the PDF tests check the tool's files with (qpdf, poppler's tools, ghostscript,
// MuPDF's mutool, libtiff's tools), run as shell commands, and the 1-bit pages they compare.
#pragma once

#include <string>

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

}  // namespace faxtest
