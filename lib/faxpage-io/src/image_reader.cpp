/*
 * Picks the reader for an image by its first bytes, not by its file name, and returns null with
 * error set when no format matches.
 */
#include "faxpage-io/image_reader.h"

#include "faxpage-io/input_file.h"
#include "faxpage-io/netpbm.h"
#include "faxpage-io/pdf_io.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/postscript.h"
#include "faxpage-io/tiff_io.h"

namespace faxpage::io {

std::unique_ptr<ImageReader> OpenImage(const std::string& path, const RenderOptions& render,
                                       std::string* error) {
  FilePtr file = OpenForReading(path, error);
  if (!file) return nullptr;
  std::uint8_t head[1024] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  // The netpbm and PNG readers take over this open file and must find it at its start, which a
  // pipe cannot offer.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    *error = "the image cannot be read from a pipe; save it to a file first";
    return nullptr;
  }
  if (LooksLikeNetpbm(head, got)) return ReadNetpbm(std::move(file));
  if (LooksLikePng(head, got)) return ReadPng(std::move(file));
  // The remaining readers open the path themselves, so this handle is closed first; head still
  // holds the bytes to test.
  file.reset();
  if (LooksLikeTiff(head, got)) return ReadTiff(path, error);
  if (LooksLikePostScript(head, got)) return ReadPostScript(path, render, error);
  if (LooksLikePdf(head, got)) return ReadPdf(path, render, error);
  *error = "not a PBM, PGM, PPM, PAM, PNG, TIFF, PDF or PostScript image";
  return nullptr;
}

}  // namespace faxpage::io
