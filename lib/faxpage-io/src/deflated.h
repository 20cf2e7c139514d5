// Flate compression for the PDF writer's streams (/Filter /FlateDecode), through qpdf at its
// level, in a header of its own without qpdf's: the text layer's files, which cannot include
// qpdf's headers where they are built as C++20, compress their streams with it too.
#pragma once

#include <cstddef>
#include <string>

namespace faxpage::io {

// size bytes at data compressed with Flate, the same bytes every time.
std::string Deflated(const void* data, std::size_t size);

}  // namespace faxpage::io
