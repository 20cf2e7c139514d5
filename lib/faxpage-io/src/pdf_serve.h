// The PDF helper program's work (faxpage-render-pdf, started by the library, pdf_render.h):
// everything that parses a PDF document from outside, under the bounds the program sets
// itself. poppler renders pages; qpdf finds the pages that are stored fax images
// (pdf_ccitt_pages.h), whose data go back undecoded. A document can make either allocate
// without end (a stroked path cut into millions of dashes took gigabytes, a content stream
// compressed a thousandfold is held whole) or work for minutes, and poppler ends its process
// when an allocation fails: neither can be bounded inside the caller's process.
#pragma once

#include <string>

#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// Serves the PDF at path on channel (the program's standard output, a socket; pdf_channel.h):
// loads it with 1 GiB of address space beyond what the program holds now and a minute of
// processor time, says how many pages it has, then answers each request, a minute for each,
// rendering at render, until the channel closes or a step fails. Returns the program's exit
// status.
int ServePdf(int channel, const std::string& path, const RenderOptions& render);

}  // namespace faxpage::io
