// One fuzz case per entry point: run the entry point on a file made of arbitrary bytes and check
// what it must guarantee whatever the file holds. Each returns an empty string when every check
// held, else a description of the first one that failed. The fuzz targets abort on a failure;
// the regression suite replays saved inputs through the same functions.
#pragma once

#include <string>

#include "scratch.h"

namespace faxfuzz {

// fltInfo, counting the pages: -9 and an untouched record for a file without a first page;
// otherwise the page total, the page reached and the geometry agree with the raw chain.
std::string CheckInfo(const Bytes& file);

// fltLoad of page 1, 2 or 3 (chosen by the input's length): a documented status, the bitmap
// sized as the header says, no handle or working memory left behind.
std::string CheckLoad(const Bytes& file);

// fltDeletePage of page -1, 0, 1, 2 or 3 (by the input's length): the documented status for
// the chain at hand, every byte in front of the deleted page unchanged apart from the page
// counts, and on an orderly chain the later pages moved up intact.
std::string CheckDelete(const Bytes& file);

// fltSave appending a small page (geometry and coding chosen by the input's length): the pages
// that were there keep their bytes and still walk and load as before, and the new page follows
// them and loads back as saved.
std::string CheckSave(const Bytes& file);

// The library's recovery of a damaged file (faxpage recover): it ends, leaves the file as it
// was, accounts for pages and lost bytes in file order without overlaps, no handle stays open,
// and the pages it hands out make a file whose chain ends cleanly at its end, each page decoding
// without damage at the geometry reported.
std::string CheckRecover(const Bytes& file);

}  // namespace faxfuzz
