// Lists the pages of a fax page file, decodes each and says whether it is damaged; with
// --make, first writes a two-page sample file there.
#include <faxpage/faxpage.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_pages FILE [--make]\n");
    return 2;
  }
  try {
    if (argc > 2 && std::strcmp(argv[2], "--make") == 0) {
      faxpage::FaxFile file = faxpage::FaxFile::Create(argv[1]);
      faxpage::Bitmap page = faxpage::Bitmap::White(1728, 200);
      for (int y = 50; y < 150; ++y) page.row(y)[y / 8] = 0xFF;  // a black stroke
      file.Append(page, faxpage::Coding::kGroup4);
      page.yDpi = faxpage::kStandardYDpi;
      file.Append(page, faxpage::Coding::kGroup3);
      file.Close();
    }
    const faxpage::FaxFile file = faxpage::FaxFile::Open(argv[1]);
    for (const faxpage::PageInfo& page : file.pages()) {
      const faxpage::DecodedPage decoded = file.Decode(page.number - 1);
      std::printf("page %d: %d x %d, %s, %d x %d dpi%s\n", page.number, page.width, page.height,
                  page.coding == faxpage::Coding::kGroup4 ? "Group 4" : "Group 3", page.xDpi(),
                  page.yDpi(), decoded.damage.damaged ? ", damaged" : "");
    }
    std::printf("%zu pages\n", file.size());
  } catch (const faxpage::Error& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
