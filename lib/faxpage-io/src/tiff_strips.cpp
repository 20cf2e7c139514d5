#include "tiff_strips.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "faxpage/codec.h"
#include "faxpage/error.h"
#include "tiff_errors.h"

namespace faxpage::io {
namespace {

// True when data begin with an end-of-line code (eleven 0 bits at least, then a 1), as every
// Group 3 strip libtiff decodes must: libtiff hunts for the first EOL, the codec does not.
bool StartsWithEndOfLine(const std::uint8_t* data, std::size_t size) {
  return size >= 2 && data[0] == 0 && (data[1] & 0xE0) == 0;
}

// Decodes every strip with the fax codec into rows; false when a strip is damaged, or its
// Group 3 layout is not the one the page's options give libtiff to decode it by.
bool DecodeWithCodec(const CodedStrips& strips, std::uint8_t* rows) {
  const std::size_t rowBytes = (static_cast<std::size_t>(strips.width) + 7) / 8;
  std::size_t begin = 0;
  for (std::size_t s = 0; s < strips.ends.size(); ++s) {
    const int first = static_cast<int>(s) * strips.rowsPerStrip;
    const int count = std::min(strips.rowsPerStrip, strips.height - first);
    const std::uint8_t* data = strips.bytes.data() + begin;
    const std::size_t size = strips.ends[s] - begin;
    begin = strips.ends[s];
    if (strips.coding == Coding::kGroup3 && !StartsWithEndOfLine(data, size)) return false;
    DecodedPage page;
    try {
      page = DecodeData(strips.coding, data, size, strips.width, count, true);
    } catch (const Error&) {
      return false;
    }
    if (page.damage.damaged) return false;
    if (strips.coding == Coding::kGroup3 &&
        (!page.group3.endOfLines || page.group3.twoDimensional != strips.twoDimensional)) {
      return false;
    }
    for (int y = 0; y < count; ++y) {
      std::memcpy(rows + static_cast<std::size_t>(first + y) * rowBytes, page.image.row(y),
                  rowBytes);
    }
  }
  return true;
}

// The page's file for libtiff, read with pread at a position of its own, so that any number of
// threads may decode pages of the same file at once.
struct SharedFile {
  int fd = -1;
  std::uint64_t position = 0;
};

tmsize_t ReadShared(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<SharedFile*>(handle);
  if (file->position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t got =
        pread(file->fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(size - done),
              static_cast<off_t>(file->position + static_cast<std::uint64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  file->position += static_cast<std::uint64_t>(done);
  return done;
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SizeOfShared(thandle_t handle) {
  struct stat info {};
  if (fstat(static_cast<SharedFile*>(handle)->fd, &info) != 0) return 0;
  return static_cast<toff_t>(info.st_size);
}

toff_t SeekShared(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<SharedFile*>(handle);
  if (whence == SEEK_CUR) {
    file->position += offset;
  } else if (whence == SEEK_END) {
    file->position = SizeOfShared(handle) + offset;
  } else {
    file->position = offset;
  }
  return file->position;
}

int CloseNothing(thandle_t) {
  return 0;
}
int MapNothing(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapNothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Decodes the page with libtiff from its file, strip by strip into rows, as the reader decodes
// pages the codec does not take. Rows libtiff does not reach are white.
bool DecodeWithLibtiff(const RowRun& run, std::uint8_t* rows, std::string* error) {
  const CodedStrips& strips = *run.coded;
  const std::size_t rowBytes = (static_cast<std::size_t>(strips.width) + 7) / 8;
  std::memset(rows, run.invert ? 0xFF : 0, rowBytes * static_cast<std::size_t>(strips.height));
  ClearTiffError();
  SharedFile file{fileno(run.file.get()), 0};
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("page", "rm", &file, ReadShared,
                                                        WriteNothing, SeekShared, CloseNothing,
                                                        SizeOfShared, MapNothing, UnmapNothing));
  if (tiff == nullptr || TIFFSetSubDirectory(tiff.get(), strips.directory) != 1) {
    *error = TiffError("the page's image data cannot be read again");
    return false;
  }
  for (std::size_t s = 0; s < strips.ends.size(); ++s) {
    const int first = static_cast<int>(s) * strips.rowsPerStrip;
    const auto size =
        static_cast<tmsize_t>(rowBytes * std::min(strips.rowsPerStrip, strips.height - first));
    if (TIFFReadEncodedStrip(tiff.get(), static_cast<std::uint32_t>(s),
                             rows + static_cast<std::size_t>(first) * rowBytes, size) != size) {
      *error = TiffError("the page's image data is damaged");
      return false;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<CodedStrips> ReadCodedStrips(TIFF* tiff, std::uint16_t compression,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t rowsPerStrip, std::uint32_t strips) {
  auto coded = std::make_shared<CodedStrips>();
  std::uint32_t options = 0;
  if (compression == COMPRESSION_CCITTFAX4) {
    coded->coding = Coding::kGroup4;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_GROUP4OPTIONS, &options);
    if ((options & GROUP4OPT_UNCOMPRESSED) != 0) return nullptr;
  } else if (compression == COMPRESSION_CCITTFAX3) {
    coded->coding = Coding::kGroup3;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_GROUP3OPTIONS, &options);
    if ((options & GROUP3OPT_UNCOMPRESSED) != 0) return nullptr;
    coded->twoDimensional = (options & GROUP3OPT_2DENCODING) != 0;
  } else {
    return nullptr;
  }
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  coded->width = static_cast<int>(width);
  coded->height = static_cast<int>(height);
  coded->rowsPerStrip = static_cast<int>(rowsPerStrip);
  coded->directory = TIFFCurrentDirOffset(tiff);
  // Strips that would reach past the end of the file are left to libtiff, which says so, before
  // anything is allocated for them.
  const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
  std::uint64_t total = 0;
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, s);
    const std::uint64_t size = TIFFGetStrileByteCount(tiff, s);
    if (offset > fileSize || size > fileSize - offset) return nullptr;
    total += size;
  }
  if (total > fileSize) return nullptr;
  coded->bytes.resize(static_cast<std::size_t>(total));
  coded->ends.reserve(strips);
  std::size_t end = 0;
  for (std::uint32_t s = 0; s < strips; ++s) {
    const auto size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tiff, s));
    if (size <= 0 || TIFFReadRawStrip(tiff, s, coded->bytes.data() + end, size) != size) {
      ClearTiffError();  // libtiff's own decode of the page says what is wrong with it
      return nullptr;
    }
    end += static_cast<std::size_t>(size);
    coded->ends.push_back(end);
  }
  if (fillOrder == FILLORDER_LSB2MSB) {
    TIFFReverseBits(coded->bytes.data(), static_cast<tmsize_t>(coded->bytes.size()));
  }
  return coded;
}

bool DecodeCodedRun(const RowRun& run, std::uint8_t* rows, std::string* error) {
  if (!DecodeWithCodec(*run.coded, rows) && !DecodeWithLibtiff(run, rows, error)) return false;
  if (run.invert) {
    for (std::uint8_t* byte = rows; byte != rows + run.size; ++byte) *byte = ~*byte;
  }
  return true;
}

}  // namespace faxpage::io
