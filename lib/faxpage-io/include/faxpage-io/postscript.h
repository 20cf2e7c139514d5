// PostScript documents, rendered page by page by ghostscript (the gs program, run as a child
// process in its SAFER mode) into a stream of grey images at the fax resolution, which the
// netpbm reader reads from a pipe as ghostscript writes them. PostScript is a programming
// language and a document comes from outside: ghostscript runs in a temporary folder of its
// own, the only one it knows, and under bounds on its processor time, memory and temporary
// disk.
#pragma once

#include <memory>
#include <string>

#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// True when head starts like PostScript: "%!PS", after an optional Ctrl-D, or the binary
// header of a DOS EPS file.
bool LooksLikePostScript(const std::uint8_t* head, std::size_t size);

// Renders every page of the PostScript document at path at render.resolution, each page read
// as ghostscript delivers it. ghostscript may open no file but the document and those of its
// temporary folder: a new, empty folder under the caller's temporary folder (TMPDIR, else
// /tmp), named by TMPDIR, TEMP and TMP in its environment (GS_OPTIONS is left out), so that a
// document reaches none of the caller's files; the folder is removed with the reader, and the
// reader ends ghostscript when it goes before the last page. A document fails, with null here
// when it fails before its first page and with kFailed from Next otherwise, when ghostscript
// cannot render it (with its first error line), takes more than a minute of processor time,
// more than 1 GiB of address space, or more than 1 GiB of disk or 1000 files in its folder.
std::unique_ptr<ImageReader> ReadPostScript(const std::string& path, const RenderOptions& render,
                                            std::string* error);

}  // namespace faxpage::io
