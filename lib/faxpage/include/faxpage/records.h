// The records the faxpage library hands out: what a page header says, how the chain of pages
// ended, a 1-bit image, a decoded page and a page encoded in memory. All are plain values that
// own what they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxpage {

// The two codings of a fax page.
enum class Coding : std::uint8_t {
  kGroup3,  // ITU-T T.4
  kGroup4,  // ITU-T T.6
};

// Horizontal resolution of every fax page; vertical resolution 196 (fine) or 98 (standard).
inline constexpr int kXDpi = 204;
inline constexpr int kFineYDpi = 196;
inline constexpr int kStandardYDpi = 98;

// Bytes of the header in front of every page; its data follow it.
inline constexpr std::uint32_t kHeaderBytes = 128;

// The most pages an append can reach (and the most a page count records).
inline constexpr int kMaxPages = 32767;

// One page as its header records it, and where it lies in the file.
struct PageInfo {
  int number = 0;              // 1-based
  std::uint32_t position = 0;  // offset of the page's 128-byte header
  std::uint32_t size = 0;      // bytes from this header to the next one
  int width = 0;               // pixels
  int height = 0;              // rows
  Coding coding = Coding::kGroup4;
  bool fine = false;                // 196 rows per inch, else 98
  std::uint32_t dataOffset = 0;     // absolute offset of the compressed data
  std::uint32_t dataSize = 0;       // their recorded length
  std::uint32_t thumbOffset = 0;    // absolute offset of the thumbnail
  std::uint8_t thumbRowBytes = 0;   // bytes per stored thumbnail row
  std::uint8_t thumbRows = 0;       // stored thumbnail rows
  std::uint32_t extraSize = 0;      // an uninterpreted block in the body
  std::uint16_t recordedPages = 0;  // the header's page count, as last maintained

  int xDpi() const { return kXDpi; }
  int yDpi() const { return fine ? kFineYDpi : kStandardYDpi; }
  // True when the thumbnail lies right behind the data, where writers of the format put it.
  bool thumbnailFollowsData() const { return thumbOffset == dataOffset + dataSize; }
};

// Why the chain of pages ends where it ends.
enum class ChainEnd : std::uint8_t {
  kEndOfFile,     // the file ends right behind the last page
  kShortTail,     // fewer than 128 bytes follow the last page
  kBadSignature,  // 128 bytes follow that do not start with a page signature
  kNotForward,    // the last page's sizes add up to less than a header (they wrapped around
                  // to 0 or just above), so the next header would lie on this page
  kPast4GiB,      // the last page ends at or beyond 4 GiB, where 32-bit positions wrap
                  // around: the next header would lie on this page or on one in front
  kReadError,     // reading the next header reported an error
};

// What indexing found besides the pages.
struct ChainReport {
  ChainEnd end = ChainEnd::kEndOfFile;
  std::uint32_t endPosition = 0;      // where the next header would have been (32-bit)
  std::uint64_t fileSize = 0;         // bytes in the file when it was indexed
  std::uint64_t bytesAfterChain = 0;  // bytes from the end of the last page to the end of the
                                      // file (0 when the last page's body is cut short)
  // True when the chain ends cleanly: the file ends, or only bytes without a signature follow.
  bool clean() const {
    return end == ChainEnd::kEndOfFile || end == ChainEnd::kShortTail ||
           end == ChainEnd::kBadSignature;
  }
};

// A place behind the chain of pages where a page header appears to begin: the page signature,
// and a data offset that points just behind those 128 bytes, as in every header the format's
// writers leave (a deletion patches it in every header it moves). complete is false for a
// signature that starts fewer than 128 bytes before the end of the file.
struct StrayHeader {
  std::uint64_t offset = 0;
  bool complete = true;
};

// A 1-bit image: height rows of width pixels, stride bytes apart, packed most significant bit
// first, 1 = black.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  int xDpi = kXDpi;
  int yDpi = kFineYDpi;
  std::vector<std::uint8_t> bits;  // height * stride bytes

  // An all-white image; stride is width rounded up to whole bytes unless given.
  static Bitmap White(int width, int height, std::size_t stride = 0) {
    Bitmap image;
    image.width = width;
    image.height = height;
    image.stride = stride != 0 ? stride : (static_cast<std::size_t>(width) + 7) / 8;
    image.bits.assign(image.stride * static_cast<std::size_t>(height), 0);
    return image;
  }
  std::uint8_t* row(int y) { return bits.data() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* row(int y) const {
    return bits.data() + static_cast<std::size_t>(y) * stride;
  }
  bool pixel(int x, int y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

// What went wrong while decoding a page. Rows that could not be decoded are white.
struct Damage {
  bool damaged = false;
  int damagedRows = 0;
  int firstDamagedRow = -1;  // -1 when none
};

// How Group 3 data are laid out, as decoding found it: what a PDF's CCITTFaxDecode parameters
// or a TIFF's T4Options must say to pass the data on unchanged (K > 0 or 2D coding when
// twoDimensional, else K = 0; EndOfLine when endOfLines). EOLs may carry fill bits either way.
struct Group3Form {
  bool twoDimensional = false;
  bool endOfLines = false;
};

// What decoding a page's data found, with or without its pixels: whether it is damaged, how
// many bytes of the data the decoder took in up to where it stopped (behind the last row; the
// end-of-page code after it, RTC or EOFB, is not always read), and for Group 3 the layout of
// the data. Validating a page (ValidateData, FaxFile::Validate) gives this alone, the same as
// decoding it would.
struct PageVerdict {
  Damage damage;
  std::size_t bytesConsumed = 0;
  Group3Form group3;  // meaningful for Group 3 pages only
};

// A decoded page: its verdict and its image (stride a multiple of 8 bytes).
struct DecodedPage : PageVerdict {
  Bitmap image;
};

// A page encoded in memory, ready to be appended: what its header will record, its compressed
// data and its stored thumbnail (thumbRowBytes * thumbRows bytes).
struct EncodedPage {
  int width = 0;  // a multiple of 16, as the header records it
  int height = 0;
  Coding coding = Coding::kGroup4;
  bool fine = true;
  std::vector<std::uint8_t> data;
  std::uint8_t thumbRowBytes = 0;
  std::uint8_t thumbRows = 0;
  std::vector<std::uint8_t> thumbnail;
};

}  // namespace faxpage
