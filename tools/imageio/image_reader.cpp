/*
 * Chooses a reader by the first bytes of the file, not by its name. Netpbm and PNG readers take
 * over the stream opened here, while the TIFF, PostScript and PDF readers are given the path.
 */
#include "imageio/image_reader.h"

#include "imageio/input_file.h"
#include "imageio/netpbm.h"
#include "imageio/pdf_io.h"
#include "imageio/png_io.h"
#include "imageio/postscript.h"
#include "imageio/tiff_io.h"

namespace imageio {

std::unique_ptr<ImageReader> OpenImage(const std::string& path, const RenderOptions& render,
                                       std::string* error) {
  FilePtr file = OpenForReading(path, error);
  if (!file) return nullptr;
  std::uint8_t head[1024] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  // The probe consumed up to 1024 bytes, so the stream must return to the start before a reader
  // takes it over.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    *error = "the image cannot be read from a pipe; save it to a file first";
    return nullptr;
  }
  if (LooksLikeNetpbm(head, got)) return ReadNetpbm(std::move(file));
  if (LooksLikePng(head, got)) return ReadPng(std::move(file));
  file.reset();
  if (LooksLikeTiff(head, got)) return ReadTiff(path, error);
  if (LooksLikePostScript(head, got)) return ReadPostScript(path, render, error);
  if (LooksLikePdf(head, got)) return ReadPdf(path, render, error);
  *error = "not a PBM, PGM, PPM, PAM, PNG, TIFF, PDF or PostScript image";
  return nullptr;
}

}  // namespace imageio
