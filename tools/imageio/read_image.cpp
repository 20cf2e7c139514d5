/*
 * Reads an image file into grey pages, choosing the decoder by the file's first bytes and not by
 * its name. A PBM is loaded whole through the stream already open here, while the PNG and TIFF
 * readers open the path again themselves. Decoder messages are passed on unchanged.
 */
#include "imageio/read_image.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "imageio/pbm.h"
#include "imageio/png_io.h"
#include "imageio/tiff_io.h"

namespace imageio {
namespace {

enum class Kind { kUnknown, kPbm, kPng, kTiff };

Kind Recognise(const std::uint8_t* head, std::size_t size) {
  if (size >= 2 && head[0] == 'P' && (head[1] == '4' || head[1] == '1')) return Kind::kPbm;
  if (size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::kPng;
  // The four signatures are classic TIFF (*) and BigTIFF (+), each in little-endian (II) and
  // big-endian (MM) order. The length is given because they contain zero bytes.
  if (size >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
                    std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0)) {
    return Kind::kTiff;
  }
  return Kind::kUnknown;
}

}  // namespace

bool ReadImageFile(const std::string& path, std::vector<GrayImage>* pages, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  std::uint8_t head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::size_t got = static_cast<std::size_t>(in.gcount());

  switch (Recognise(head, got)) {
    case Kind::kPbm: {
      // A file shorter than 8 bytes has set the stream's fail bit, and seekg does nothing until
      // that is cleared.
      in.clear();
      in.seekg(0);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
      GrayImage image;
      if (!DecodePbm(bytes, &image, error)) return false;
      pages->push_back(std::move(image));
      return true;
    }
    case Kind::kPng: {
      GrayImage image;
      if (!ReadPng(path, &image, error)) return false;
      pages->push_back(std::move(image));
      return true;
    }
    case Kind::kTiff:
      // Pages read before a damaged one stay in pages although the result is false.
      return ReadTiff(path, pages, error);
    case Kind::kUnknown:
      break;
  }
  *error = "not a PBM, PNG or TIFF image";
  return false;
}

}  // namespace imageio
