#!/usr/bin/python3
"""Writes the glyph-less TrueType font of PDF text layers as a C++ header of its bytes.

The font has two glyphs: 0, the .notdef box every TrueType font begins with and no text layer
shows, and 1, an empty glyph (no contours) of a fixed advance, which every character of an
invisible text layer is drawn with. It has every table PDF readers and validators look for
(head, hhea, maxp, OS/2, hmtx, loca, glyf, name, post, cmap), and the same bytes on every run:
its dates are fixed, so the build is reproducible.

Usage: make_text_font.py OUTPUT.h
"""

import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1000
ADVANCE = 500  # glyph 1's advance, the /DW of the PDF font
ASCENT = 800  # ascent minus descent is the em, so a glyph's box is as tall as its font size
DESCENT = -200
# 2020-01-01 00:00:00 UTC in seconds since 1904, the TrueType epoch.
FIXED_DATE = 3660595200
CAP_HEIGHT = 700
POSTSCRIPT_NAME = "FaxTextGlyphless"


def notdef_glyph():
    """A hollow box, as .notdef glyphs are drawn: the outer contour clockwise, the inner one
    counter-clockwise."""
    pen = TTGlyphPen(None)
    for points in ([(50, 0), (50, 700), (450, 700), (450, 0)],
                   [(100, 50), (400, 50), (400, 650), (100, 650)]):
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def build_font():
    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder([".notdef", "space"])
    builder.setupCharacterMap({0x20: "space"})
    builder.setupGlyf({".notdef": notdef_glyph(), "space": TTGlyphPen(None).glyph()})
    builder.setupHorizontalMetrics({".notdef": (ADVANCE, 50), "space": (ADVANCE, 0)})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({
        "familyName": "FaxText",
        "styleName": "Regular",
        "uniqueFontIdentifier": "FaxText Glyphless 1.0",
        "fullName": "FaxText Glyphless",
        "version": "Version 1.000",
        "psName": POSTSCRIPT_NAME,
    })
    # fsType 0: installable embedding, which archival PDF needs to embed the font.
    builder.setupOS2(fsType=0, sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=-DESCENT, sxHeight=500,
                     sCapHeight=CAP_HEIGHT, achVendID="NONE")
    builder.setupPost()
    builder.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
    out = io.BytesIO()
    builder.font.save(out)
    head = builder.font["head"]
    return out.getvalue(), (head.xMin, head.yMin, head.xMax, head.yMax)


def main():
    data, box = build_font()
    rows = []
    for start in range(0, len(data), 16):
        rows.append("    " + " ".join("0x%02x," % b for b in data[start:start + 16]))
    header = (
        "// Made at build time by lib/faxpage-io/cmake/make_text_font.py: the glyph-less TrueType\n"
        "// font of PDF text layers (glyph 0 .notdef, glyph 1 empty, advance %d of %d units).\n"
        "#pragma once\n\n"
        "#include <cstddef>\n\n"
        "namespace faxpage::io {\n\n"
        "inline constexpr int kTextFontUnitsPerEm = %d;\n"
        "inline constexpr int kTextFontAdvance = %d;\n"
        "inline constexpr int kTextFontAscent = %d;\n"
        "inline constexpr int kTextFontDescent = %d;\n"
        "inline constexpr int kTextFontCapHeight = %d;\n"
        "// The font's box (head's xMin yMin xMax yMax): the .notdef glyph's, glyph 1 having none.\n"
        "inline constexpr int kTextFontBox[4] = {%d, %d, %d, %d};\n"
        "inline constexpr char kTextFontPostScriptName[] = \"%s\";\n"
        "inline constexpr unsigned char kTextFontProgram[] = {\n%s\n};\n\n"
        "}  // namespace faxpage::io\n"
    ) % (ADVANCE, UNITS_PER_EM, UNITS_PER_EM, ADVANCE, ASCENT, DESCENT, CAP_HEIGHT, *box,
         POSTSCRIPT_NAME,
         "\n".join(rows))
    with open(sys.argv[1], "w", encoding="ascii") as output:
        output.write(header)


if __name__ == "__main__":
    main()
