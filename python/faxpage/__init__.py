"""faxpage: fax page files (CCITT Group 3 and Group 4 pages) in Python.

    import faxpage
    with faxpage.open("letter.fax") as f:
        for page in f:
            print(page.number, page.width, page.height, page.compression, page.dpi)
        pixels = f[0].to_numpy()      # bool (height, width), True for black
        f[-1].to_pil().save("last.png")
        print(f[0].text())            # recognised by tesseract; f[0].words() with boxes,
                                      # f[0].read_text(auto_rotate=True).rotate the turn
    faxpage.create("memo.fax", [image1, "scan.png"], coding="g4", resolution="fine")
    with faxpage.open("memo.fax") as f:
        f.export("memo.pdf")          # the bytes `faxpage extract memo.fax all -o memo.pdf` writes
        f.export("memo-text.pdf", ocr=True)  # with the text searchable, as extract --ocr

``import faxpage.pillow`` lets PIL.Image.open read fax page files.
"""

from ._errors import DamagedPageError, FormatError
from ._file import FaxFile, Page, PageText, Word, create, open

__all__ = ["open", "create", "FaxFile", "Page", "PageText", "Word", "FormatError",
           "DamagedPageError"]
