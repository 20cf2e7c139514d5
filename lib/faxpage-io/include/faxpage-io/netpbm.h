// The netpbm family: PBM (P1 plain, P4 raw; 1 = black), PGM (P2, P5), PPM (P3, P6) and PAM
// (P7), with maxval up to 65535 (two bytes a sample, most significant first, above 255).
// A file may hold several images one after the other (`cat a.pbm b.pgm`): one page each.
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/export.h"
#include "faxpage-io/image.h"
#include "faxpage-io/image_reader.h"
#include "faxpage-io/input_file.h"

namespace faxpage::io {

// True when head (the first bytes of a file) starts like a netpbm image: "P1" to "P7".
bool LooksLikeNetpbm(const std::uint8_t* head, std::size_t size);

// Reads the images of an open netpbm file. PBM rows and PGM or PAM images of maxval 1 go to
// the sink as 1-bit rows; everything else as grey (colour weighted to luminance, an alpha
// channel composed over white). Before a page is announced, its declared size is compared
// with what is left of the file (when the file's size is known), so that a short header
// cannot make the caller allocate for pixels that are not there.
std::unique_ptr<ImageReader> ReadNetpbm(FilePtr file);

enum class NetpbmKind {
  kPbm,  // P4
  kPgm,  // P5, maxval 255: black 0, white 255
  kPpm,  // P6, maxval 255
  kPam,  // P7, TUPLTYPE BLACKANDWHITE, maxval 1: black 0, white 1
};

// Writes a 1-bit image as a raw netpbm file of kind. False with a message when the file
// cannot be written.
FAXPAGE_IO_API bool WriteNetpbm(const std::string& path, const BitView& image, NetpbmKind kind,
                                std::string* error);

// Writes image as a raw (P4) PBM.
inline bool WritePbm(const std::string& path, const BitView& image, std::string* error) {
  return WriteNetpbm(path, image, NetpbmKind::kPbm, error);
}

}  // namespace faxpage::io
