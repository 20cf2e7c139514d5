// The objects that make a fax page a PDF page, as qpdf objects that unparse to their text: the
// image of the page's CCITT data (or of its rows as Flate-compressed gray samples) with the
// parameters that describe them exactly, the page's size in points, and what pages of one shape
// share, the contents that draw the image over the whole page and the media box. Each page is
// width / 204 by height / ydpi inches and the image fills it, so a renderer at the page's
// resolution gives back the fax page's pixels.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

#include "faxpage-io/ccitt_page.h"

namespace faxpage::io {

// A page length of pixels at dpi, in points: a real of at most six decimal places, just below
// the exact length, that every renderer's rounding maps back to pixels.
QPDFObjectHandle Length(int pixels, int dpi);

// The dictionary of page's image: its size, one bit of /DeviceGray, the filter and, for CCITT
// data, the /DecodeParms of their form. The data go out as they are: /Length is the writer's.
QPDFObjectHandle ImageDictionary(const CcittPage& page);

// The contents that draw the image /Im0 over a page width by height points (reals of Length).
std::string ImageContents(QPDFObjectHandle width, QPDFObjectHandle height);

}  // namespace faxpage::io
