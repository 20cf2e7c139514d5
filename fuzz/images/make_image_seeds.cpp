// Writes the seed corpus of the image readers' fuzz target into the folder named on the
// command line: small images of every kind the readers take, written by the tool's own
// writers and by libtiff, with and without a resolution (so that resampling runs too).
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faxpage-io/netpbm.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/tiff_io.h"
#include "support/tiff_pages.h"

namespace {

// Path reads this, so main has to set it before it calls any of the writers.
std::string folder;

std::string Path(const std::string& name) {
  return folder + "/" + name;
}

// The length comes from text.size(), not from a terminator, so zero bytes inside a seed are
// written like the others.
bool WriteText(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(Path(name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first so that the file is closed even after a short write; a failure to flush
  // the buffered bytes also makes the result false.
  return std::fclose(file) == 0 && ok;
}

// Strokes and a frame, 37 x 19: widths that are no multiple of 8.
faxpage::io::BitImage Pattern(faxpage::io::Resolution resolution) {
  faxpage::io::BitImage image = faxpage::io::BitImage::White(37, 19);
  image.resolution = resolution;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The strokes are two pixels wide, seven apart, and move two pixels left with each row: row
      // 0 has them at x = 0, 1, 7, 8, row 1 at 5, 6, 12, 13. The left column and the bottom row
      // are set throughout.
      if ((x + 2 * y) % 7 < 2 || x == 0 || y == image.height - 1) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        image.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return image;
}

// An 8-bit grey or RGB TIFF of a ramp, compressed as asked.
bool WriteRampTiff(const std::string& name, int samples, std::uint16_t compression) {
  TIFF* tiff = TIFFOpen(Path(name).c_str(), "w");
  if (tiff == nullptr) return false;
  constexpr int kWidth = 24, kHeight = 6;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // Six rows make three strips, so a reader has to cross strip borders.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 150.0F);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0F);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // One byte per sample with the samples interleaved: 24 bytes for grey, 72 for RGB.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * samples);
  bool ok = true;
  for (int y = 0; y < kHeight && ok; ++y) {
    // The cast wraps the ramp at 256: in row 0, byte 23 is 253 and byte 24 of an RGB row is 264 -
    // 256 = 8.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 11 + y);
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

// A 1-bit TIFF at the fax resolution, 48 pixels wide (a whole step of 16, so that its rows
// go straight into the page) in strips of 4 rows: a page uncompressed, one in PackBits.
bool WriteStripTiff(const std::string& name) {
  TIFF* tiff = TIFFOpen(Path(name).c_str(), "w");
  if (tiff == nullptr) return false;
  constexpr int kWidth = 48;
  constexpr int kHeight = 11;
  bool ok = true;
  // Each pass describes its page in full, because TIFFWriteDirectory ends one directory and starts
  // the next with none of these fields carried over.
  for (const std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS}) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // A set bit is black on the first page and white on the second, so both polarities occur in
    // one file.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 compression == COMPRESSION_NONE ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // Eleven rows give strips of 4, 4 and 3 rows; the last one is short.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0F);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0F);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> row(kWidth / 8);
    for (int y = 0; y < kHeight && ok; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 37 + y);
      ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // This completes the page and is skipped once a row has failed; the loop still goes on to the
    // next compression, but ok stays false.
    ok = ok && TIFFWriteDirectory(tiff) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  folder = argv[1];
  // The three images share the same pixels and differ only in their resolution.
  const faxpage::io::BitImage fax = Pattern({204, 196});
  const faxpage::io::BitImage scan = Pattern({300, 300});
  const faxpage::io::BitImage plain = Pattern({});
  std::string error;
  // The chain stops at the first failure, so error still holds that writer's reason when it is
  // printed at the end.
  bool ok = faxpage::io::WritePbm(Path("raw.pbm"), plain.View(), &error) &&
            faxpage::io::WriteNetpbm(Path("raw.pgm"), plain.View(), faxpage::io::NetpbmKind::kPgm,
                                     &error) &&
            faxpage::io::WriteNetpbm(Path("raw.ppm"), plain.View(), faxpage::io::NetpbmKind::kPpm,
                                     &error) &&
            faxpage::io::WriteNetpbm(Path("bw.pam"), plain.View(), faxpage::io::NetpbmKind::kPam,
                                     &error) &&
            faxpage::io::WritePng(Path("bilevel.png"), fax.View(), &error) &&
            faxpage::io::WritePng(Path("scan.png"), scan.View(), &error);
  // Seeds with binary samples pass an explicit length, since a string built from the bare literal
  // would end at its first zero byte. For raw16.pgm that is 13 header bytes plus two 2-byte
  // samples, 17 in all; changing a literal means recounting its length. In stream.pnm a second
  // image starts right after the single raster byte of the first.
  ok = ok && WriteText("plain.pbm", "P1\n# plain\n5 3\n10101\n0 1 0 1 0\n11111\n") &&
       WriteText("plain.pgm", "P2 3 2 65535\n0 32768 65535\n1 2 3\n") &&
       WriteText("plain.ppm", "P3 2 1 255\n255 0 0 0 0 255\n") &&
       WriteText("raw16.pgm", std::string("P5 2 1 65535\n\xFF\xFF\x80\x00", 17)) &&
       WriteText("alpha.pam",
                 std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"
                             "ENDHDR\n\x10\x20\x30\x00\x10\x20\x30\xFF",
                             73)) &&
       WriteText("stream.pnm", std::string("P4 8 1\n\x81P2 1 1 9\n9\n", 19));
  {
    // Close is part of the chain so that a failure while finishing the file counts too.
    faxtest::TiffPageWriter tiff;
    ok = ok && tiff.Open(Path("pages.tif"), &error) && tiff.AddPage(fax.View(), 1, 2, &error) &&
         tiff.AddPage(scan.View(), 2, 2, &error) && tiff.Close(&error);
  }
  ok = ok && WriteRampTiff("grey.tif", 1, COMPRESSION_NONE) &&
       WriteRampTiff("rgb-lzw.tif", 3, COMPRESSION_LZW) &&
       WriteRampTiff("grey-deflate.tif", 1, COMPRESSION_ADOBE_DEFLATE) &&
       WriteStripTiff("strips.tif");
  if (!ok) {
    // WriteText and the two TIFF functions above return only false and leave error empty, hence
    // the general message.
    std::fprintf(stderr, "make_image_seeds: %s\n",
                 error.empty() ? "a seed was not written" : error.c_str());
    return 1;
  }
  return 0;
}
