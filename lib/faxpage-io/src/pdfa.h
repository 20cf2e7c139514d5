// What turns a PDF of fax pages into an archival one, PDF/A-1b (ISO 19005-1, level B), kept
// apart from the page writer: XMP metadata that repeat the document information, and an output
// intent that embeds a gray ICC profile (the pages draw in /DeviceGray, which an archival file
// may use only with one). The file layout the standard asks for (no object streams, an end of
// line before each endstream, the trailer's ID) is the one PdfObjectWriter always writes. The
// CCITT streams are untouched: PDF/A-1 allows CCITTFaxDecode, so the pixels stay exactly the
// fax's.
#pragma once

#include <ctime>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "faxpage-io/pdf_writer.h"
#include "pdf_object_writer.h"

namespace faxpage::io {

// The title an archival document of pages from source carries: the file's last path
// component, as valid text (bytes that are not UTF-8 and control characters become U+FFFD).
std::string ArchiveTitle(const std::string& source);

// time in UTC as a PDF date (D:20270102103000+00'00').
std::string PdfDate(std::time_t time);

// The XMP packet of an archival document: the PDF/A identification, and the document
// information (title, producer, the creation and modification date) in XMP's terms.
std::string ArchivalMetadata(const std::string& title, const std::string& producer,
                             std::time_t created);

// Writes to out the XMP metadata (unfiltered, as the standard asks, so that any tool finds the
// packet by its text), the gray profile and the output intent, names the first and the second
// in catalog, and adds to info (the /Info dictionary, naming producer already) the title and
// dates that the metadata repeat.
void WriteArchival(PdfObjectWriter& out, const PdfArchive& archive, const std::string& producer,
                   QPDFObjectHandle info, QPDFObjectHandle catalog);

}  // namespace faxpage::io
