// PostScript documents, rendered page by page by ghostscript (the gs program, run as a child
// process in its SAFER mode, which lets a document open no file but its own output) into a
// stream of grey images at the fax resolution, which the netpbm reader then reads.
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// True when head starts like PostScript: "%!PS", after an optional Ctrl-D, or the binary
// header of a DOS EPS file.
bool LooksLikePostScript(const std::uint8_t* head, std::size_t size);

// Renders every page of the PostScript document at path at render.resolution into a
// temporary folder (removed with the reader) and reads the pages from there. A document that
// ghostscript cannot render, or that takes more than a minute of processor time (PostScript is
// a programming language, and a document can loop), fails with ghostscript's last message.
std::unique_ptr<ImageReader> ReadPostScript(const std::string& path, const RenderOptions& render,
                                            std::string* error);

}  // namespace faxpage::io
