// What turns a PDF of fax pages into an archival one, PDF/A-1b (ISO 19005-1, level B), kept
// apart from the page writer: XMP metadata that repeat the document information, an output
// intent that embeds a gray ICC profile (the pages draw in /DeviceGray, which an archival file
// may use only with one), and the file layout the standard asks for. The CCITT streams are
// untouched: PDF/A-1 allows CCITTFaxDecode, so the pixels stay exactly the fax's.
#pragma once

#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "faxpage-io/pdf_writer.h"

namespace faxpage::io {

// The title an archival document of pages from source carries: the file's last path
// component, as valid text (bytes that are not UTF-8 and control characters become U+FFFD).
std::string ArchiveTitle(const std::string& source);

// Adds to pdf's catalog the XMP metadata and the output intent, and to its /Info (which must
// exist) the title and dates that the metadata repeat beside producer, which /Info already
// names.
void MakeArchival(QPDF& pdf, const PdfArchive& archive, const std::string& producer);

// Sets writer to lay the file out as PDF/A-1 asks: version 1.4, no object or cross-reference
// streams, an end of line before each endstream that /Length does not count.
void SetArchivalLayout(QPDFWriter& writer);

}  // namespace faxpage::io
